#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "Version.h"
#include "app/WindowFonts.h"
#include "chart/ScreenFit.h"

namespace pelmora {
namespace {

// The bottom row of controls ends at x = 757, y = 276: the client area at start holds it
// whatever the window manager's frame takes.
constexpr QSize kClientMinimum{757, 276};
constexpr int kGuiPixelHeight = 12;

bool ToolTipShown() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->windowType() == Qt::ToolTip && w->isVisible();
    });
}

// QToolTip::hideText lets a tooltip linger a moment, in which a second Esc would still be
// taken for it.
void HideToolTipsNow() {
    QToolTip::hideText();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::ToolTip) w->hide();
    }
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    title_ = QStringLiteral("[Pelmora]数控电子负载60D50I专用控制程序v%1 https://pelmora.example")
                 .arg(QLatin1String(kVersion));
    setWindowTitle(title_);
    setWindowIcon(QIcon(QStringLiteral(":/pelmora/icon.png")));
    setFont(WindowFont(WindowFace::Gui, kGuiPixelHeight, QFont::Normal));
    // The readings' tooltips matter most while another window, the chart, has the focus.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    createControls();
    keepClicksOnControls();
    applyOuterSize(kOuterSize);
}

void MainWindow::centreOnScreen() {
    const QRect available = screen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // On a screen narrower or lower than the window (a large scale), its top left stays on it.
    move(FitToScreen(frame, available, frame.size()).topLeft());
}

void MainWindow::keepClicksOnControls() {
    // A press on a control ends there. The group boxes ignore the right button and so pass
    // its press on to the window: their empty inside is the window's surface.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child == 分组框2 || child == 分组框3) continue;
        child->setAttribute(Qt::WA_NoMousePropagation);
        child->setContextMenuPolicy(Qt::PreventContextMenu);
    }
}

bool MainWindow::event(QEvent* event) {
    // The native window exists from the first show on; a key reaches it before any widget.
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
        if (QWindow* native = windowHandle(); native && native != filteredWindow_) {
            native->installEventFilter(this);
            filteredWindow_ = native;
        }
    }
    // A window manager tells the frame only once the window is shown; the outer size follows it.
    const bool mayHaveFrame = event->type() == QEvent::Show || event->type() == QEvent::Move;
    if (mayHaveFrame && frameExtra() != appliedFrameExtra_) applyOuterSize(outerSize_);
    return QWidget::event(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // A quick second press comes as a double click, which QWidget hands on to this handler.
    if (event->button() == Qt::RightButton) toggleWidth();
    QWidget::mousePressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every key press is first offered as a shortcut to this native window, while whatever
    // the key will close is still open: an open list or menu takes its Esc then and is gone
    // by the time the key itself arrives here. The offer goes on to the widgets inside; only
    // its first stop tells.
    if (event->type() == QEvent::ShortcutOverride && watched == windowHandle() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        escapeTakenElsewhere_ = QApplication::activePopupWidget() != nullptr || ToolTipShown();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Only an Esc that no control took arrives here; one that a list, a menu or a tooltip had
    // closes that alone.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (std::exchange(escapeTakenElsewhere_, false)) {
        HideToolTipsNow();
        return;
    }
    close();
}

bool MainWindow::mayClose() {
    // A one-key close must not leave a load drawing current unwatched by accident: with the
    // input reported on, the first close only says so, and a second within the time closes.
    if (ONOFF->text() != QStringLiteral("ON")) return true;
    if (closeArmed_ && !closeArmed_->hasExpired()) return true;
    closeArmed_ = QDeadlineTimer(kSecondCloseMs);
    setWindowTitle(title_ + QStringLiteral("  —  负载输入仍为 ON: 3 秒内再按一次 Esc 或关闭, "
                                           "窗口关闭而负载保持开启"));
    QTimer::singleShot(kSecondCloseMs, this, [this] { setWindowTitle(title_); });
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    emit windowClosing();
    QWidget::closeEvent(event);
}

void MainWindow::toggleWidth() {
    const int width = frameGeometry().width() == kNarrowWidth ? kWideWidth : kNarrowWidth;
    applyOuterSize({width, outerSize_.height()});
}

void MainWindow::applyOuterSize(QSize outer) {
    outerSize_ = outer;
    appliedFrameExtra_ = frameExtra();
    QSize client = outer - appliedFrameExtra_;
    client.setHeight(std::max(client.height(), kClientMinimum.height()));
    if (outer.width() == kOuterSize.width()) {
        client.setWidth(std::max(client.width(), kClientMinimum.width()));
    }
    setFixedSize(client);
}

QSize MainWindow::frameExtra() const {
    return frameGeometry().size() - geometry().size();
}

}  // namespace pelmora
