// The window as the operator meets it: title, frame, size and place, the right-click width
// toggle, Esc, the mode radios and the indicator's colour.

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QMouseEvent>
#include <set>
#include <QToolTip>
#include <QAbstractItemView>

#include "ShownWindow.h"
#include "control/LinkIndicator.h"
#include "control/ModeTable.h"

namespace pelmora {
namespace {

class WindowBehaviour : public ShownWindow {
  protected:
    // Includes the window frame, unlike width().
    int outerWidth() const { return window->frameGeometry().width(); }

    void rightClick(QPoint inWindow) {
        // Sent to the native window rather than to a widget, so Qt itself finds what lies under
        // the point and passes on a press that nothing accepts.
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, inWindow);
    }

    QPoint centreOf(const char16_t* name) const {
        QWidget* w = control(name);
        return w->mapTo(window.get(), w->rect().center());
    }
};

TEST_F(WindowBehaviour, OpensTitledFixedAndCentredAtItsOuterSize) {
    EXPECT_EQ(window->windowTitle(),
              u"[Pelmora]数控电子负载60D50I专用控制程序v1.0.0 https://pelmora.example"_qs);
    EXPECT_EQ(window->frameGeometry().size(), QSize(773, 316));
    // Equal limits are what make the size fixed.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // Leaves at most 16 pixels of the outer width of 773 to the frame; the height below leaves at
    // most 40 of 316.
    EXPECT_GE(window->width(), 757);
    EXPECT_GE(window->height(), 276);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
    const QPoint offset =
        window->frameGeometry().center() - window->screen()->availableGeometry().center();
    // Centres are whole pixels, so halving odd sizes may put each axis off by one.
    EXPECT_LE(offset.manhattanLength(), 2);
}

TEST_F(WindowBehaviour, HasItsOwn48PixelIconWithAlpha) {
    const QImage icon(u":/pelmora/icon.png"_qs);
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(icon.depth(), 32);
    // QImage's comparison is format-sensitive, and the pixmap may come back in another one, so it
    // is converted before the two are compared.
    EXPECT_EQ(window->windowIcon().pixmap(48, 48).toImage().convertToFormat(icon.format()), icon);
}

TEST_F(WindowBehaviour, RightClicksOnTheSurfaceToggleTheOuterWidth) {
    const struct {
        QPoint point;
        QWidget* surface;  // what lies under the point
        int widthAfter;
    } clicks[] = {
        {{400, 300}, window.get(), 456},     // the window's own background
        {{100, 158}, window->分组框2, 884},  // inside the set-value group, between rows
        {{484, 154}, window->分组框3, 456},  // inside the readout group, between readouts
        {{20, 10}, window->分组框2, 884},    // the group's title
        {{600, 290}, window.get(), 456},
    };
    const QPoint topLeft = window->frameGeometry().topLeft();
    const int height = window->frameGeometry().height();
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.widthAfter);
        const QWidget* hit = window->childAt(click.point);
        // childAt() returns null over the window's bare background, which stands for the window
        // itself.
        EXPECT_EQ(hit ? hit : window.get(), click.surface);
        rightClick(click.point);
        EXPECT_EQ(outerWidth(), click.widthAfter);
        // Only the right edge may move: the corner and the height stay as they were before the
        // first click.
        EXPECT_EQ(window->frameGeometry().topLeft(), topLeft);
        EXPECT_EQ(window->frameGeometry().height(), height);
    }
}

TEST_F(WindowBehaviour, EachPressOfAQuickDoubleRightClickToggles) {
    // Two presses go from 773 to 456 and on to 884. If the second were taken as a double-click and
    // ignored, the width would stop at 456.
    QTest::mouseDClick(window->windowHandle(), Qt::RightButton, {}, {400, 300});
    EXPECT_EQ(outerWidth(), 884);
    QTest::mouseDClick(window->windowHandle(), Qt::RightButton, {}, {100, 158});
    EXPECT_EQ(outerWidth(), 884);
}

TEST_F(WindowBehaviour, RightClicksOnControlsChangeNothing) {
    const char16_t* controls[] = {u"按钮1",   u"按钮4",  u"ONOFF",   u"标签7",         u"标签1",
                                  u"标签4",   u"设定值", u"编辑框3", u"隔几秒",        u"串口号",
                                  u"外形框1", u"CC",     u"CR",      u"记录数据选择框"};
    for (const char16_t* name : controls) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        // This click goes through the window, which picks the control under the point; the one
        // below goes straight to the control.
        rightClick(centreOf(name));
        EXPECT_EQ(outerWidth(), 773);
        // Sent to the control itself, the press must not reach the window either.
        QTest::mouseClick(control(name), Qt::RightButton);
        EXPECT_EQ(outerWidth(), 773);
    }
}

TEST_F(WindowBehaviour, EscClosesTheWindowWhereverTheFocusIs) {
    // The empty name stands for the window itself.
    const char16_t* focus[] = {u"", u"隔几秒", u"串口号", u"按钮1", u"CW", u"设定值"};
    for (const char16_t* name : focus) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        // Esc closed the window of the round before, so each round needs a new one; the assignment
        // destroys the old.
        window = std::make_unique<MainWindow>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QWidget* target = *name ? control(name) : window.get();
        target->setFocus();
        QSignalSpy closing(window.get(), &MainWindow::windowClosing);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        // Exactly one signal: closing must not be announced twice for a single key.
        EXPECT_EQ(closing.count(), 1);
    }
}

// The key goes where the operator's would: to the window, which hands it to an open popup.
class EscapeWithAListOpen : public WindowBehaviour,
                            public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(EscapeWithAListOpen, ClosesTheListFirstAndTheWindowOnTheNextEsc) {
    auto* list = control<QComboBox>(GetParam());
    const QString selected = list->currentText();
    list->setFocus();
    list->showPopup();
    // Popups may appear and vanish with a delay, so both changes are waited for, up to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->view()->isVisible(); }, 5000));
    QSignalSpy closing(window.get(), &MainWindow::windowClosing);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->view()->isVisible(); }, 5000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closing.count(), 0);
    // Esc must leave the list without choosing an entry.
    EXPECT_EQ(list->currentText(), selected);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closing.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(PortAndUnit, EscapeWithAListOpen, ::testing::Values(u"串口号", u"设备ID"),
                         [](const auto& info) {
                             // Googletest allows only ASCII letters, digits and underscores in
                             // these names, so the Chinese ones are mapped. The view compares the
                             // characters, where plain pointers would compare addresses.
                             return std::u16string_view(info.param) == u"串口号" ? "Port" : "Unit";
                         });

TEST_F(WindowBehaviour, EscWithATooltipShownClosesTheTooltipFirst) {
    window->按钮1->setFocus();
    // showText() takes screen coordinates, hence the mapping from the button.
    QToolTip::showText(window->按钮1->mapToGlobal(QPoint(5, 5)), QStringLiteral("联机"),
                       window->按钮1);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    QSignalSpy closing(window.get(), &MainWindow::windowClosing);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(QToolTip::isVisible());
    // The first Esc is used up by the tooltip; only the second reaches the window.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closing.count(), 0);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closing.count(), 1);
}

constexpr const char16_t* kReadOnlyFields[] = {u"设定值",  u"编辑框1", u"编辑框2", u"编辑框3", u"编辑框4",
                                              u"编辑框5", u"编辑框6", u"编辑框7", u"编辑框8", u"编辑框9"};

TEST_F(WindowBehaviour, TabPassesTheReadOnlyFieldsByAndStillReachesTheOtherControls) {
    std::set<QWidget*> reached;
    window->按钮1->setFocus();
    for (int i = 0; i < 60; ++i) {
        // Each Tab goes to whichever widget has the focus now, so the walk follows the real focus
        // chain. The set absorbs repeats once the walk comes round again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    for (const char16_t* name : kReadOnlyFields) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        EXPECT_EQ(reached.count(control(name)), 0u);
    }
    for (const char16_t* name : {u"隔几秒", u"串口号", u"设备ID", u"按钮3", u"按钮4", u"记录数据选择框"}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        EXPECT_EQ(reached.count(control(name)), 1u);
    }
}

// Whatever the mouse or the keyboard does, the text keeps its own colour.
TEST_F(WindowBehaviour, NoReadOnlyFieldEverShowsASelection) {
    for (const char16_t* name : kReadOnlyFields) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        auto* field = control<QLineEdit>(name);
        const QPoint left(4, field->height() / 2);
        const QPoint right(field->width() - 4, field->height() / 2);
        // Four ways to select are tried in turn: double-click, drag, Ctrl+A and a call from code.
        QTest::mouseDClick(field, Qt::LeftButton, {}, field->rect().center());
        EXPECT_FALSE(field->hasSelectedText());
        QTest::mousePress(field, Qt::LeftButton, {}, left);
        // Built by hand to hold the left button down during the move. The fourth argument is
        // NoButton because a move is not caused by a button; the fifth lists those held.
        QMouseEvent drag(QEvent::MouseMove, right, field->mapToGlobal(right), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drag);
        QTest::mouseRelease(field, Qt::LeftButton, {}, right);
        EXPECT_FALSE(field->hasSelectedText());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        EXPECT_FALSE(field->hasSelectedText());
        field->selectAll();
        EXPECT_FALSE(field->hasSelectedText());
    }
}

TEST_F(WindowBehaviour, ClosingTheWindowEndsTheEventLoop) {
    QSignalSpy closing(window.get(), &MainWindow::windowClosing);
    bool deadlinePassed = false;
    // The timer fires only once exec() below is running, so Esc arrives inside the event loop that
    // it has to end.
    QTimer::singleShot(0, window.get(),
                       [this] { QTest::keyClick(window->隔几秒, Qt::Key_Escape); });
    QTimer deadline;
    deadline.setSingleShot(true);
    // If closing does not end the loop, this does after 10 seconds, and the flag turns a hang into
    // a failed test.
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        deadlinePassed = true;
        QApplication::quit();
    });
    deadline.start(10000);
    QApplication::exec();
    EXPECT_FALSE(deadlinePassed);
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(WindowBehaviour, AClickOnARadioChecksItAndClearsTheOtherThree) {
    QRadioButton* radios[] = {window->CC, window->CV, window->CW, window->CR};
    for (QRadioButton* radio : radios) EXPECT_FALSE(radio->isChecked());
    for (QRadioButton* clicked : radios) {
        QTest::mouseClick(clicked, Qt::LeftButton);
        for (QRadioButton* radio : radios) EXPECT_EQ(radio->isChecked(), radio == clicked);
    }
    // Leaves none checked, as at the start, which clicking the radios cannot do.
    ClearModeRadios(*window);
    for (QRadioButton* radio : radios) EXPECT_FALSE(radio->isChecked());
    // Checking from code must clear the others just as a click does, so CR has to switch CV off.
    window->CV->setChecked(true);
    window->CR->setChecked(true);
    for (QRadioButton* radio : radios) EXPECT_EQ(radio->isChecked(), radio == window->CR);
}

// One notch of the wheel over the list, delivered as the window system delivers it.
void TurnWheelOver(QComboBox* list) {
    const QPointF inside = QRectF(list->rect()).center();
    // An angle of -120 is one notch downwards, 15 degrees in eighths of a degree, and moves a list
    // to its next entry.
    QWheelEvent wheel(inside, list->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // sendEvent() would clear the spontaneous mark set above, so notify() is called directly.
    QApplication::instance()->notify(list, &wheel);
}

// A changed 设备ID would send every later step to a unit that ignores it: scrolling past the
// lists changes nothing until one has the focus.
TEST_F(WindowBehaviour, ThePortAndUnitListsTakeTheWheelOnlyWithTheFocus) {
    for (QComboBox* list : {window->串口号, window->设备ID}) {
        SCOPED_TRACE(list->objectName().toStdString());
        // Takes the focus back from the list of the round before, so each list starts without it.
        window->按钮1->setFocus();
        const int before = list->currentIndex();
        for (int notch = 0; notch < 2; ++notch) {  // nor may the first notch hand it the focus
            TurnWheelOver(list);
            EXPECT_EQ(list->currentIndex(), before);
            EXPECT_FALSE(list->hasFocus());
        }
        list->setFocus();
        ASSERT_TRUE(list->hasFocus());
        TurnWheelOver(list);
        // Needs an entry after the current one in each list, or the index could not grow.
        EXPECT_EQ(list->currentIndex(), before + 1);
    }
}

TEST_F(WindowBehaviour, TheIndicatorShowsAndReadsBackTheColourLastWritten) {
    LinkIndicator* indicator = window->外形框1;
    EXPECT_EQ(indicator->fillColour(), 0u);
    auto* shape = control(u"外形框1");
    const struct {
        std::uint32_t value;
        QColor shown;
    } colours[] = {
        {0, Qt::black},
        {kColourConnected, QColor(0, 255, 0)},
        {kColourOpenFailed, QColor(255, 0, 0)},
        {kColourDisconnected, QColor(128, 128, 128)},
        {0x00563412, QColor(0x12, 0x34, 0x56)},
        {0xFF0000FF, QColor(255, 0, 0)},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.value);
        indicator->setFillColour(c.value);
        EXPECT_EQ(indicator->fillColour(), c.value);
        // Grabbed from the window rather than the shape, so the corner checked last shows the
        // window's background where the shape leaves it uncovered.
        const QImage image = window->grab(shape->geometry()).toImage();
        EXPECT_EQ(QColor(image.pixel(10, 10)), c.shown);
        EXPECT_LT(QColor(image.pixel(0, 10)).value(), 40);   // the outline, at the left
        EXPECT_LT(QColor(image.pixel(10, 19)).value(), 40);  // and at the bottom
        EXPECT_EQ(image.pixel(0, 0), window->palette().color(QPalette::Window).rgb());
    }
}

}  // namespace
}  // namespace pelmora
