// Faces, heights and weights of the window's texts, the readout look, and captions that
// render whole: every character in the face, nothing cut off.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <limits>

#include "ShownWindow.h"
#include "app/WindowFonts.h"
#include "control/FieldLook.h"

namespace pelmora {
namespace {

// Checks the looks of a shown main window on two levels: the fonts and properties Qt reports, and
// the pixels of a grabbed image. Controls are fetched by object name through the fixture's
// control(), or through the window's own members. Small helpers reduce an image to numbers, such
// as the columns with blue text, the rows with dark ink or the dashes of a frame, and the tests
// hold these against font metrics or fixed limits. Every test on the fixture gets a new window, so
// a text, style or property changed in one does not reach the next.
class WindowLook : public ShownWindow {};

struct FontRow {
    const char16_t* name;
    int pixelHeight;
    int weight;
};

// Each name must be the object name of a control in the window, since the test looks it up with
// findChild; the heights are pixels, not points.
const FontRow kFonts[] = {
    {u"标签7", 16, QFont::Bold},    {u"ONOFF", 19, QFont::Bold},    {u"标签1", 29, QFont::Bold},
    {u"设定值", 48, QFont::Black},  {u"编辑框1", 24, QFont::Black}, {u"编辑框2", 24, QFont::Black},
    {u"编辑框3", 24, QFont::Black}, {u"编辑框4", 24, QFont::Black}, {u"编辑框5", 24, QFont::Black},
    {u"编辑框6", 24, QFont::Black}, {u"编辑框7", 24, QFont::Black}, {u"编辑框8", 24, QFont::Black},
    {u"编辑框9", 24, QFont::Black},
};

TEST_F(WindowLook, TextsHaveTheirPixelHeightsAndWeightsInAnInstalledFace) {
    for (const FontRow& row : kFonts) {
        SCOPED_TRACE(QString::fromUtf16(row.name).toStdString());
        const QFont font = control(row.name)->font();
        EXPECT_EQ(font.pixelSize(), row.pixelHeight);
        EXPECT_EQ(font.weight(), row.weight);
        // QFont only repeats what was asked for, while QFontInfo reports the font that was really
        // matched. A bitmap face without a 19 pixel size would pass the first check and fail here.
        EXPECT_EQ(QFontInfo(font).pixelSize(), row.pixelHeight);
        ASSERT_FALSE(font.families().isEmpty());
        // The resolved family has to be the first one in the list, so a face reached by Qt's own
        // fallback fails even when its size is right.
        EXPECT_EQ(QFontInfo(font).family(), font.families().first());
    }
}

// The order of the list decides, not what else is installed: an unknown name is passed over, and
// with nothing left, or an empty list, the answer is an empty string. The cases need DejaVu Sans
// and WenQuanYi Zen Hei on the machine that runs them.
TEST(WindowFonts, TheFirstInstalledFamilyStandsIn) {
    const struct {
        QStringList families;
        QString chosen;
    } cases[] = {
        {{u"No Such Face"_qs, u"DejaVu Sans"_qs}, u"DejaVu Sans"_qs},
        {{u"WenQuanYi Zen Hei"_qs, u"DejaVu Sans"_qs}, u"WenQuanYi Zen Hei"_qs},
        {{u"No Such Face"_qs}, QString()},
        {{}, QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstInstalledFamily(c.families), c.chosen) << c.families.join(',').toStdString();
    }
}

// qGray weighs green most and blue least, so pure blue comes to 255 * 5 / 32 = 39 and counts as
// dark just as black does.
bool IsDark(QRgb pixel) {
    return qGray(pixel) < 128;
}

TEST_F(WindowLook, ReadoutsAreBlueOnWhiteInAThinBlackBorderAndReadOnly) {
    const char16_t* readouts[] = {u"设定值",  u"编辑框1", u"编辑框2", u"编辑框3", u"编辑框4",
                                  u"编辑框5", u"编辑框6", u"编辑框7", u"编辑框8", u"编辑框9"};
    for (const char16_t* name : readouts) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        auto* readout = control<QLineEdit>(name);
        // control() only records a failure when the name is unknown and still returns null, so the
        // test has to stop here before the pointer is used.
        ASSERT_NE(readout, nullptr);
        EXPECT_TRUE(readout->isReadOnly());
        EXPECT_EQ(readout->alignment(), Qt::AlignCenter);
        const QImage image = readout->grab().toImage();
        const int w = image.width();
        const int h = image.height();
        for (const QPoint border :
             {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)}) {
            EXPECT_EQ(QColor(image.pixel(border)), QColor(Qt::black));
        }
        // These points lie one pixel in from the left, right and top edges. White there, next to
        // black on the edge itself, pins the border to a thickness of one pixel.
        for (const QPoint inside : {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1)}) {
            EXPECT_EQ(QColor(image.pixel(inside)), QColor(Qt::white));
        }
        int bluePixels = 0;
        for (int y = 1; y < h - 1; ++y) {
            // Only pure blue counts, so the smoothed edges of the digits add nothing; the loops
            // leave out the outermost pixels, which belong to the border.
            for (int x = 1; x < w - 1; ++x) bluePixels += image.pixel(x, y) == qRgb(0, 0, 255);
        }
        EXPECT_GT(bluePixels, 0);
    }
}

// The first and last column holding the readout's blue text; {-1, -1} when there is none.
std::pair<int, int> BlueColumns(const QImage& image) {
    std::pair<int, int> columns{-1, -1};
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c(image.pixel(x, y));
            // White and black both give a difference of 0 and pure blue gives 255. A half covered
            // edge pixel, about (128, 128, 255), gives 127 and still counts as text.
            if (c.blue() - c.red() > 40) {  // blue ink, its smoothed edges included
                if (columns.first < 0) columns.first = x;
                // Columns are visited from left to right, so the last one to match stays as the
                // right end. Both ends are inclusive, which is why callers add 1 for a width.
                columns.second = x;
                break;
            }
        }
    }
    return columns;
}

// A cut-off number on an instrument is a wrong reading: the widest text each readout can
// show is drawn whole, shrunk only as far as it must be.
TEST_F(WindowLook, EveryReadoutShowsItsWidestTextsWhole) {
    const struct {
        const char16_t* name;
        int pixelHeight;
        QStringList widest;
    } readouts[] = {
        {u"编辑框1", 24, {u"65535C"_qs}},   {u"编辑框2", 24, {u"65535C"_qs}},
        {u"编辑框3", 24, {u"6553.5V"_qs}},  {u"编辑框4", 24, {u"655.35A"_qs}},
        {u"编辑框5", 24, {u"655.35W"_qs}},  {u"编辑框6", 24, {u"65535R"_qs}},
        {u"编辑框7", 24, {u"65535mAh"_qs}}, {u"编辑框8", 24, {u"65535Wh"_qs}},
        {u"编辑框9", 24, {u"65535Min"_qs}},
        {u"设定值", 48, {u"655.35A"_qs, u"6553.5V"_qs, u"655.35W"_qs, u"65535R"_qs, u"65535"_qs}},
    };
    for (const auto& row : readouts) {
        auto* readout = control<QLineEdit>(row.name);
        ASSERT_NE(readout, nullptr);
        for (const QString& text : row.widest) {
            SCOPED_TRACE(QString::fromUtf16(row.name).toStdString() + " " + text.toStdString());
            readout->setText(text);
            // The size is read after setText because the readout picks its font size by the text
            // it is given; the font read before would belong to the previous text.
            const int size = readout->font().pixelSize();
            EXPECT_LE(size, row.pixelHeight);
            EXPECT_EQ(readout->font().weight(), QFont::Black);
            const QImage image = readout->grab().toImage();
            const auto [first, last] = BlueColumns(image);
            ASSERT_GE(first, 0);
            const int whole = QFontMetrics(readout->font()).tightBoundingRect(text).width();
            // The drawn width is compared with the width the metrics give for the uncut text. A
            // clipped digit would make the drawn part clearly narrower, while two pixels are
            // allowed for smoothing and rounding.
            EXPECT_NEAR(last - first + 1, whole, 2) << "drawn at " << size << " px";
            // Column 0 is the border and column 1 must stay free as well. On the right the same
            // holds: in an image 100 pixels wide the last blue column may be 97 at most.
            EXPECT_GT(first, 1);
            EXPECT_LT(last, image.width() - 2);
            // Shrunk no further than it had to be: the text still spans most of the box.
            if (size < row.pixelHeight) {
                // In whole numbers: a box 96 pixels wide gives 96 * 8 / 10 = 76, so a shrunk text
                // must cover at least 77 columns.
                EXPECT_GT(last - first + 1, image.width() * 8 / 10);
            }
        }
    }
}

TEST_F(WindowLook, ReadoutTextsThatFitKeepTheTablesPixelSize) {
    const struct {
        const char16_t* name;
        int pixelHeight;
        QStringList texts;
    } readouts[] = {
        {u"编辑框3", 24, {u"12.5V"_qs, u"00.0V"_qs}},
        {u"编辑框4", 24, {u"655.35A"_qs, u"1.00A"_qs}},  // back after a shrunk text
        {u"编辑框7", 24, {u"65535mAh"_qs, u"385mAh"_qs}},
        {u"设定值", 48, {u"10.00A"_qs, u"000.0V"_qs}},
    };
    for (const auto& row : readouts) {
        auto* readout = control<QLineEdit>(row.name);
        ASSERT_NE(readout, nullptr);
        // The texts follow one another in the same readout and only the size after the last one is
        // checked. The earlier ones are there to leave a size behind that must not stick.
        for (const QString& text : row.texts) readout->setText(text);
        SCOPED_TRACE(QString::fromUtf16(row.name).toStdString());
        EXPECT_EQ(readout->font().pixelSize(), row.pixelHeight);
        EXPECT_EQ(QFontInfo(readout->font()).pixelSize(), row.pixelHeight);
    }
}

// A text shown before comes back at the size it had; a readout whose style changes has its
// room measured afresh, so a size found for the old room is not kept.
TEST_F(WindowLook, ATextSeenAgainKeepsItsSizeUntilTheReadoutsStyleChanges) {
    auto* readout = control<QLineEdit>(u"编辑框4");
    readout->setText(u"65535.35A"_qs);
    const int shrunk = readout->font().pixelSize();
    // Without a text that really shrinks, the comparisons below would prove nothing, so the test
    // ends here if this one fits at 24 pixels.
    ASSERT_LT(shrunk, 24);
    readout->setText(u"1.00A"_qs);
    ASSERT_EQ(readout->font().pixelSize(), 24);
    readout->setText(u"65535.35A"_qs);
    EXPECT_EQ(readout->font().pixelSize(), shrunk);
    // The new rule is appended to the present style sheet, as setStyleSheet replaces the whole of
    // it. The padding takes 30 pixels of room, and the size has to drop at once, without another
    // setText.
    readout->setStyleSheet(readout->styleSheet() + u" QLineEdit { padding-left: 30px; }"_qs);
    EXPECT_LT(readout->font().pixelSize(), shrunk);
    // Going to a short text and back asks for the long one again, which would bring back the old
    // size if it were still remembered for the wider room.
    readout->setText(u"1.00A"_qs);
    readout->setText(u"65535.35A"_qs);
    EXPECT_LT(readout->font().pixelSize(), shrunk);
}

// A readout covers its place whole, so a new value must not have the group box and the window
// beneath painted again (that woke Qt's painting pool at every poll), also after its colour
// changed, which polishes it afresh.
TEST_F(WindowLook, AReadoutIsPaintedOpaqueAlsoAfterItsColourChanges) {
    auto* readout = control<QLineEdit>(u"编辑框4");
    for (const FieldLook look : {FieldLook::Live, FieldLook::Stale, FieldLook::Failed}) {
        readout->setProperty(kFieldLookProperty, QString::fromLatin1(FieldLookName(look)));
        // Qt does not evaluate a style sheet's property selectors again when a dynamic property
        // changes; unpolish followed by polish makes it do so.
        readout->style()->unpolish(readout);
        readout->style()->polish(readout);
        readout->setText(u"2.00A"_qs);
        readout->repaint();
        // The attribute is checked after a new text and a repaint in each look, so it has to
        // outlast the polishing and the painting that follows it.
        EXPECT_TRUE(readout->testAttribute(Qt::WA_OpaquePaintEvent)) << FieldLookName(look);
    }
}

// The measure of one look of ONOFF: how many of its pixels are the stale grey, and whether its
// frame is drawn in dashes.
struct OnOffPicture {
    int greyPixels = 0;
    int frameDashes = 0;  // changes between grey and not along the middle of the top frame
};

// Caption, enabled state and look are all set on every call, so nothing is left over from the call
// before. The button stays in the last state it was given, and the grab has to come after the
// polishing to show the new look.
OnOffPicture LookAt(QPushButton* onOff, const QString& caption, bool enabled, FieldLook look) {
    onOff->setText(caption);
    onOff->setEnabled(enabled);
    onOff->setProperty(kFieldLookProperty, QLatin1String(FieldLookName(look)));
    onOff->style()->unpolish(onOff);
    onOff->style()->polish(onOff);
    const QImage image = onOff->grab().toImage();
    OnOffPicture picture;
    // Only this exact grey is counted. Smoothed edges of the caption and other greys of the
    // button's face do not match it.
    const QRgb grey = qRgb(128, 128, 128);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) picture.greyPixels += image.pixel(x, y) == grey;
    }
    bool wasGrey = false;
    // Only the middle half of the top row is read, x from 25 to 74 for a width of 100, which keeps
    // the corners out of the count.
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
        const bool isGrey = image.pixel(x, 0) == grey;
        // Both ends of a dash count. Starting from not grey, a solid grey line gives 1 change, and
        // two dashes with gaps around them give 4.
        picture.frameDashes += isGrey != wasGrey;
        wasGrey = isGrey;
    }
    return picture;
}

// A live "OFF" is the disabled button of the window; a stale state, "ON" or "OFF", is grey in
// a dashed frame without the button's face, so the two are never taken for each other.
TEST_F(WindowLook, AStaleOnOffNeverLooksLikeALiveOne) {
    auto* onOff = window->ONOFF;
    const OnOffPicture liveOff = LookAt(onOff, QStringLiteral("OFF"), false, FieldLook::Live);
    const OnOffPicture liveOn = LookAt(onOff, QStringLiteral("ON"), true, FieldLook::Live);
    // std::pair takes its arguments by value here, so both literals become const char* and the two
    // pairs have one type, as the list in the loop requires.
    for (const auto& [caption, enabled] : {std::pair{"OFF", false}, std::pair{"ON", true}}) {
        SCOPED_TRACE(caption);
        const OnOffPicture stale =
            LookAt(onOff, QString::fromLatin1(caption), enabled, FieldLook::Stale);
        EXPECT_GE(stale.frameDashes, 4);
        // The margin scales with the greyer of the two live pictures: if they hold 10 and 30 such
        // pixels, a stale one needs more than 4 * 30 + 20 = 140.
        EXPECT_GT(stale.greyPixels, 4 * std::max(liveOff.greyPixels, liveOn.greyPixels) + 20);
    }
    EXPECT_LT(liveOff.frameDashes, 3);
    EXPECT_LT(liveOn.frameDashes, 3);
}

TEST_F(WindowLook, NoneOfTheReadOnlyFieldsOrListsTakesTyping) {
    for (const char16_t* name : {u"设定值", u"编辑框3", u"编辑框9"}) {
        auto* readout = control<QLineEdit>(name);
        // The text is compared with what stood there before the keys, so the test does not depend
        // on what the window shows when it opens.
        const QString before = readout->text();
        readout->setFocus();
        QTest::keyClicks(readout, u"12"_qs);
        QTest::keyClick(readout, Qt::Key_Backspace);
        EXPECT_EQ(readout->text(), before);
    }
    for (QComboBox* list : {window->串口号, window->设备ID}) {
        const QString before = list->currentText();
        list->setFocus();
        QTest::keyClicks(list, u"x"_qs);
        EXPECT_EQ(list->currentText(), before);
    }
}

TEST_F(WindowLook, TheIntervalFieldTakesAnyTextAndShowsBlackOnWhite) {
    QLineEdit* interval = window->隔几秒;
    EXPECT_FALSE(interval->isReadOnly());
    EXPECT_TRUE(interval->hasFrame());
    EXPECT_EQ(interval->alignment(), Qt::AlignCenter);
    // A QLineEdit holds 32767 characters unless told otherwise. The 40000 digits set at the end of
    // this test would be cut to that length without the raised limit.
    EXPECT_EQ(interval->maxLength(), std::numeric_limits<int>::max());
    EXPECT_EQ(interval->font(), window->font());
    EXPECT_EQ(interval->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(interval->palette().color(QPalette::Base), QColor(Qt::white));
    interval->setFocus();
    interval->selectAll();
    QTest::keyClick(interval, Qt::Key_Delete);
    EXPECT_EQ(interval->text(), QString());
    // The point, the space and the letter would each be held back by a validator for whole
    // numbers, so this input shows that typing is not filtered.
    QTest::keyClicks(interval, u"2.5 s"_qs);
    EXPECT_EQ(interval->text(), u"2.5 s"_qs);
    const QString longText(40000, u'9');
    interval->setText(longText);
    EXPECT_EQ(interval->text(), longText);
}

// The rectangle a control draws its caption in.
QRect CaptionArea(QWidget* w) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button) return w->contentsRect();
    QStyleOptionButton option;
    // initFrom fills in the general part, such as rectangle, state and font metrics, but not the
    // button's own fields, so the caption is set separately.
    option.initFrom(button);
    option.text = button->text();
    // Radio buttons and check boxes have their own content area, since the indicator takes part of
    // the width; measuring them as push buttons would promise the caption too much room.
    QStyle::SubElement area = QStyle::SE_PushButtonContents;
    if (qobject_cast<QRadioButton*>(w)) area = QStyle::SE_RadioButtonContents;
    if (qobject_cast<QCheckBox*>(w)) area = QStyle::SE_CheckBoxContents;
    return button->style()->subElementRect(area, &option, button);
}

// The widget must be a label, a button or a line edit: the last cast is used without a test for
// null.
QString CaptionOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return qobject_cast<QLineEdit*>(w)->text();
}

TEST_F(WindowLook, SingleLineCaptionsHaveEveryCharacterInTheirFaceAndFit) {
    const char16_t* names[] = {
        u"标签7",   u"标签2",   u"按钮1",   u"按钮2",   u"按钮3",          u"ONOFF",   u"设定值",
        u"按钮4",   u"按钮5",   u"按钮6",   u"按钮8",   u"按钮9",          u"按钮10",  u"按钮16",
        u"按钮17",  u"按钮18",  u"按钮15",  u"按钮14",  u"按钮7",          u"CC",      u"CV",
        u"CW",      u"CR",      u"编辑框1", u"编辑框2", u"编辑框3",        u"编辑框4", u"编辑框5",
        u"编辑框6", u"编辑框7", u"编辑框8", u"编辑框9", u"记录数据选择框", u"隔几秒",  u"标签4",
    };
    for (const char16_t* name : names) {
        QWidget* w = control(name);
        const QString caption = CaptionOf(w);
        SCOPED_TRACE(caption.toStdString());
        const QFontMetrics metrics(w->font());
        // toUcs4 joins surrogate pairs, so a character outside the basic plane is looked up as one
        // character and not as two halves.
        for (const char32_t c : caption.toUcs4()) EXPECT_TRUE(metrics.inFontUcs4(c));
        const QRect area = CaptionArea(w);
        const QRect ink = metrics.tightBoundingRect(caption);
        // The ink is measured from the pen's starting point. With an offset of 2 and a width of 40
        // the caption needs 42 pixels, not 40.
        EXPECT_LE(ink.x() + ink.width(), area.width());
        EXPECT_LE(ink.height(), area.height());
    }
}

// The bands of rows holding ink, each as its first and last row.
QList<std::pair<int, int>> InkBands(const QImage& image) {
    QList<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) ink = IsDark(image.pixel(x, y));
        // A band opens on the first row with ink after a blank one and the next line moves its end
        // down. Ink in rows 3 to 5 and in row 9 gives {3, 5} and {9, 9}; an image without ink
        // gives an empty list.
        if (ink && !inBand) bands.append({y, y});
        if (ink) bands.last().second = y;
        inBand = ink;
    }
    return bands;
}

TEST_F(WindowLook, TheSetValueCaptionShowsTwoLinesOfTwoCharactersUncut) {
    QLabel* label = window->标签1;
    // One caption brings its own line break and two have none, yet all must come out as two lines,
    // and text() must still return them unchanged.
    for (const QString& caption : {u"设定\r\n电压"_qs, u"设定电流"_qs, u"校准电压"_qs}) {
        SCOPED_TRACE(caption.toStdString());
        label->setText(caption);
        EXPECT_EQ(label->text(), caption);
        const QImage image = label->grab().toImage();
        const auto bands = InkBands(image);
        ASSERT_EQ(bands.size(), 2);
        // Ink in the very first or last row would mean that a line may be cut off there, so both
        // rows have to be blank.
        EXPECT_GT(bands.first().first, 0);
        EXPECT_LT(bands.last().second, image.height() - 1);
        bool inkOnRightEdge = false;
        for (int y = 0; y < image.height(); ++y) {
            inkOnRightEdge = inkOnRightEdge || IsDark(image.pixel(image.width() - 1, y));
        }
        EXPECT_FALSE(inkOnRightEdge);
        const int characterWidth = QFontMetrics(label->font()).horizontalAdvance(u'设');
        // The label has to be wide enough for two characters and too narrow for three. With an
        // advance of 29 pixels its width may be anything from 58 to 86.
        EXPECT_LE(2 * characterWidth, image.width());
        EXPECT_GT(3 * characterWidth, image.width());
    }
}

}  // namespace
}  // namespace pelmora
