// The window's controls, created beneath-first: the group boxes, then everything over them.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

#include "app/CircleShape.h"
#include "app/ComboList.h"
#include "app/MainWindow.h"
#include "app/WheelOnlyWithFocus.h"
#include "app/WholeReadoutText.h"
#include "app/WindowFonts.h"
#include "control/FieldLook.h"

namespace pelmora {
namespace {

struct ButtonRow {
    QPushButton* ConsoleControls::*member;
    const char16_t* name;
    QRect place;
    const char16_t* caption;
};

struct ReadoutRow {
    QLineEdit* ConsoleControls::*member;
    const char16_t* name;
    QPoint place;
    const char16_t* text;
};

constexpr ButtonRow kLoadButtons[] = {
    {&ConsoleControls::按钮2, u"按钮2", {348, 245, 80, 31}, u"开启负载"},
    {&ConsoleControls::按钮3, u"按钮3", {446, 245, 80, 31}, u"关闭负载"},
    {&ConsoleControls::ONOFF, u"ONOFF", {544, 245, 50, 31}, u"OFF"},
};

constexpr ButtonRow kGroupStepButtons[] = {
    {&ConsoleControls::按钮4, u"按钮4", {8, 120, 45, 24}, u"+100"},
    {&ConsoleControls::按钮5, u"按钮5", {60, 120, 45, 24}, u"+10"},
    {&ConsoleControls::按钮6, u"按钮6", {112, 120, 45, 24}, u"+1"},
    {&ConsoleControls::按钮8, u"按钮8", {165, 120, 45, 24}, u"+0.1"},
    {&ConsoleControls::按钮9, u"按钮9", {217, 120, 45, 24}, u"+0.01"},
    {&ConsoleControls::按钮10, u"按钮10", {270, 120, 45, 24}, u"校电压"},
    {&ConsoleControls::按钮7, u"按钮7", {272, 162, 45, 24}, u"校电流"},
};

constexpr ButtonRow kWindowStepButtons[] = {
    {&ConsoleControls::按钮16, u"按钮16", {15, 167, 45, 24}, u"-100"},
    {&ConsoleControls::按钮17, u"按钮17", {67, 167, 45, 24}, u"-10"},
    {&ConsoleControls::按钮18, u"按钮18", {118, 167, 45, 24}, u"-1"},
    {&ConsoleControls::按钮15, u"按钮15", {169, 167, 45, 24}, u"-0.1"},
    {&ConsoleControls::按钮14, u"按钮14", {222, 167, 45, 24}, u"-0.01"},
};

constexpr ReadoutRow kReadouts[] = {
    {&ConsoleControls::编辑框3, u"编辑框3", {8, 21}, u"00.0V"},
    {&ConsoleControls::编辑框4, u"编辑框4", {143, 21}, u"0.00A"},
    {&ConsoleControls::编辑框5, u"编辑框5", {277, 22}, u"0.00W"},
    {&ConsoleControls::编辑框1, u"编辑框1", {8, 89}, u"000C"},
    {&ConsoleControls::编辑框2, u"编辑框2", {144, 90}, u"000C"},
    {&ConsoleControls::编辑框6, u"编辑框6", {280, 89}, u"0R"},
    {&ConsoleControls::编辑框7, u"编辑框7", {8, 158}, u"0mAh"},
    {&ConsoleControls::编辑框8, u"编辑框8", {144, 158}, u"0Wh"},
    {&ConsoleControls::编辑框9, u"编辑框9", {280, 158}, u"0Min"},
};
constexpr QSize kReadoutSize{128, 58};
constexpr int kReadoutPixelHeight = 24;
constexpr int kSetValuePixelHeight = 48;

struct RadioRow {
    QRadioButton* ConsoleControls::*member;
    const char16_t* name;
    QRect place;
    const char16_t* caption;
};

constexpr RadioRow kModeRadios[] = {
    {&ConsoleControls::CC, u"CC", {18, 204, 62, 16}, u"CC恒流"},
    {&ConsoleControls::CV, u"CV", {90, 204, 59, 16}, u"CV恒压"},
    {&ConsoleControls::CW, u"CW", {164, 204, 78, 16}, u"CW恒功率"},
    {&ConsoleControls::CR, u"CR", {255, 204, 72, 16}, u"CR恒电阻"},
};

QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

template <typename Control>
Control* Make(QWidget* parent, const char16_t* name, const QRect& place) {
    auto* control = new Control(parent);
    control->setObjectName(Text(name));
    control->setGeometry(place);
    return control;
}

QPushButton* MakeButton(QWidget* parent, const char16_t* name, const QRect& place,
                        const char16_t* caption) {
    auto* button = Make<QPushButton>(parent, name, place);
    button->setText(Text(caption));
    return button;
}

void MakeButtons(MainWindow& window, QWidget* parent, const auto& rows) {
    for (const ButtonRow& row : rows) {
        window.*row.member = MakeButton(parent, row.name, row.place, row.caption);
    }
}

QString LookSelector(QLatin1String kind, FieldLook look) {
    return QStringLiteral("%1[%2=\"%3\"]")
        .arg(kind, QLatin1String(kFieldLookProperty), QLatin1String(FieldLookName(look)));
}

// The text colour of a value field that is not live: amber while its reading gets old, grey
// once it is old or was never read, red while a command about it is in doubt.
QString NotLiveStyle(QLatin1String kind) {
    return LookSelector(kind, FieldLook::Ageing) + QStringLiteral(" { color: rgb(224, 128, 0); }") +
           LookSelector(kind, FieldLook::Stale) + QStringLiteral(" { color: rgb(128, 128, 128); }") +
           LookSelector(kind, FieldLook::Failed) + QStringLiteral(" { color: rgb(255, 0, 0); }");
}

// ONOFF live looks as a button does, pale while "OFF" disables it. Any other look is drawn
// flat, without the button's bevel, in a dashed frame of its colour: a state not live never
// passes for a live one, whichever caption it has.
QString OnOffStyle() {
    const QLatin1String kind("QPushButton");
    QString style;
    const std::pair<FieldLook, const char*> looks[] = {{FieldLook::Ageing, "224, 128, 0"},
                                                       {FieldLook::Stale, "128, 128, 128"},
                                                       {FieldLook::Failed, "255, 0, 0"}};
    for (const auto& [look, rgb] : looks) {
        style += LookSelector(kind, look) +
                 QStringLiteral(" { color: rgb(%1); border: 2px dashed rgb(%1);"
                                " background: transparent; }")
                     .arg(QLatin1String(rgb));
    }
    return style;
}

// Blue on white in a thin black border, unless it is not live.
QString ReadoutStyle() {
    return QStringLiteral("QLineEdit { border: 1px solid rgb(0, 0, 0); color: rgb(0, 0, 255);"
                          " background-color: rgb(255, 255, 255); padding: 0px; }") +
           NotLiveStyle(QLatin1String("QLineEdit"));
}

// A readout is only looked at: Tab passes it by, and no selection ever covers the colour that
// tells whether its value is live. Mouse events still reach it, so a double click opens the
// chart.
void KeepReadoutUnselected(QLineEdit* readout) {
    readout->setFocusPolicy(Qt::NoFocus);
    QObject::connect(readout, &QLineEdit::selectionChanged, readout, [readout] {
        if (readout->hasSelectedText()) readout->deselect();
    });
}

// A readout's border and white background cover it whole, so a new value need not have the
// group box and the window beneath painted first. The style sheet takes that mark away each
// time it polishes the readout (its padding counts as a box), which a change of colour does;
// it is given back at the next paint, before the next value comes.
class OpaqueAfterPolish : public QObject {
  public:
    explicit OpaqueAfterPolish(QWidget* widget) : QObject(widget) {
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && !widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
            widget->setAttribute(Qt::WA_OpaquePaintEvent);
        }
        return QObject::eventFilter(watched, event);
    }
};

void KeepOpaque(QWidget* widget) {
    new OpaqueAfterPolish(widget);
}

QLineEdit* MakeReadout(QWidget* parent, const char16_t* name, const QRect& place,
                       const char16_t* text, int pixelHeight) {
    auto* readout = Make<QLineEdit>(parent, name, place);
    readout->setText(Text(text));
    readout->setReadOnly(true);
    readout->setAlignment(Qt::AlignCenter);
    readout->setFont(WindowFont(WindowFace::ArialBlack, pixelHeight, QFont::Black));
    readout->setStyleSheet(ReadoutStyle());
    KeepOpaque(readout);
    KeepTextWhole(readout, pixelHeight);
    KeepReadoutUnselected(readout);
    return readout;
}

QComboBox* MakeList(QWidget* parent, const char16_t* name, const QRect& place,
                    const QStringList& items, const QString& selected) {
    auto* list = Make<QComboBox>(parent, name, place);
    list->addItems(items);
    list->setCurrentText(selected);
    UseCompactList(list);
    TakeWheelOnlyWithFocus(list);
    return list;
}

QStringList Numbers(int first, int last) {
    QStringList numbers;
    for (int n = first; n <= last; ++n) numbers << QString::number(n);
    return numbers;
}

QLabel* MakeLabel(QWidget* parent, const char16_t* name, const QRect& place,
                  const char16_t* caption) {
    auto* label = Make<QLabel>(parent, name, place);
    label->setText(Text(caption));
    return label;
}

}  // namespace

void MainWindow::createControls() {
    分组框2 = Make<QGroupBox>(this, u"分组框2", {6, 6, 330, 226});
    分组框2->setTitle(QStringLiteral("设定控制："));
    分组框3 = Make<QGroupBox>(this, u"分组框3", {344, 6, 416, 226});
    分组框3->setTitle(QStringLiteral("实时状态："));
    createConnectionRow();
    createLoadRow();
    createSetValueArea();
    createModeRadios();
    createReadouts();
    createLoggingRow();
    createHiddenControls();
}

void MainWindow::createConnectionRow() {
    标签7 = MakeLabel(this, u"标签7", {8, 246, 40, 24}, u"COM:");
    标签7->setFont(WindowFont(WindowFace::Gui, 16, QFont::Bold));
    串口号 = MakeList(this, u"串口号", {49, 250, 50, 20}, Numbers(1, 20), QStringLiteral("3"));
    标签2 = MakeLabel(this, u"标签2", {107, 248, 48, 24}, u"设备ID:");
    设备ID = MakeList(this, u"设备ID", {148, 251, 50, 20}, Numbers(1, 20), QStringLiteral("1"));
    外形框1 = Make<CircleShape>(this, u"外形框1", {210, 250, 20, 20});
    按钮1 = MakeButton(this, u"按钮1", {247, 245, 80, 31}, u"联机");
}

void MainWindow::createLoadRow() {
    MakeButtons(*this, this, kLoadButtons);
    ONOFF->setEnabled(false);
    ONOFF->setFont(WindowFont(WindowFace::SimSun, 19, QFont::Bold));
    ONOFF->setStyleSheet(OnOffStyle());
}

void MainWindow::createSetValueArea() {
    标签1 = Make<QLabel>(this, u"标签1", {16, 29, 64, 83});
    标签1->setText(QStringLiteral("设定\r\n电压"));
    标签1->setFont(WindowFont(WindowFace::YaHei, 29, QFont::Bold));
    标签1->setWordWrap(true);
    标签1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    设定值 = MakeReadout(this, u"设定值", {81, 36, 239, 69}, u"000.0V", kSetValuePixelHeight);
    MakeButtons(*this, 分组框2, kGroupStepButtons);
    MakeButtons(*this, this, kWindowStepButtons);
}

void MainWindow::createModeRadios() {
    modeGroup_ = new QButtonGroup(this);
    for (const RadioRow& row : kModeRadios) {
        QRadioButton* radio = Make<QRadioButton>(this, row.name, row.place);
        radio->setText(Text(row.caption));
        modeGroup_->addButton(radio);
        this->*row.member = radio;
    }
}

void MainWindow::createReadouts() {
    for (const ReadoutRow& row : kReadouts) {
        this->*row.member = MakeReadout(分组框3, row.name, {row.place, kReadoutSize}, row.text,
                                        kReadoutPixelHeight);
    }
}

void MainWindow::createLoggingRow() {
    记录数据选择框 = Make<QCheckBox>(this, u"记录数据选择框", {602, 251, 103, 24});
    记录数据选择框->setText(QStringLiteral("保存数据记录"));
    隔几秒 = Make<QLineEdit>(this, u"隔几秒", {695, 255, 24, 16});
    隔几秒->setText(QStringLiteral("1"));
    隔几秒->setAlignment(Qt::AlignCenter);
    // The editable field keeps no length limit: any text the operator types is kept whole.
    隔几秒->setMaxLength(std::numeric_limits<int>::max());
    标签4 = MakeLabel(this, u"标签4", {725, 251, 32, 24}, u"秒/次");
}

void MainWindow::createHiddenControls() {
    波特率 = MakeList(this, u"波特率", {50, 234, 64, 20},
                      {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                       QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("38400"),
                       QStringLiteral("115200")},
                      QStringLiteral("9600"));
    波特率->hide();
    临时转换框 = Make<QLineEdit>(this, u"临时转换框", {79, 3, 153, 21});
    临时转换框->setMaxLength(std::numeric_limits<int>::max());
    // Never shown: without an echo the field keeps its text but lays out none of it, which
    // matters because the receive path rewrites it for every byte.
    临时转换框->setEchoMode(QLineEdit::NoEcho);
    临时转换框->hide();
}

}  // namespace pelmora
