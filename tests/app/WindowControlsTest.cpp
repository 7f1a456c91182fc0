// Every control of the window as built: kind, parent, place, size, text, flags and member.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ShownWindow.h"
#include "app/CircleShape.h"

namespace pelmora {
namespace {

// Checks the built window against a table that describes its controls one per row. The first test
// finds each row's control by name and holds it against the window's own pointer and the expected
// type, parent, geometry, text and flags. The stacking test walks the same table, so a row added
// there is covered by both. The remaining tests ask about the lists' items, the height of an
// opened list and the exact bytes of one caption. All of them read the window that the ShownWindow
// fixture provides.
enum class Kind { Label, Button, List, Shape, Edit, Radio, Check, Group };

// A null widget or one of another class makes the cast null, which turns into false; a subclass of
// the named class still matches.
bool IsKind(QWidget* w, Kind kind) {
    switch (kind) {
        case Kind::Label:
            return qobject_cast<QLabel*>(w);
        case Kind::Button:
            return qobject_cast<QPushButton*>(w);
        case Kind::List:
            return qobject_cast<QComboBox*>(w);
        case Kind::Shape:
            return qobject_cast<CircleShape*>(w);
        case Kind::Edit:
            return qobject_cast<QLineEdit*>(w);
        case Kind::Radio:
            return qobject_cast<QRadioButton*>(w);
        case Kind::Check:
            return qobject_cast<QCheckBox*>(w);
        case Kind::Group:
            return qobject_cast<QGroupBox*>(w);
    }
    return false;
}

// The button branch goes through QAbstractButton, so it serves push buttons, radio buttons and
// check boxes alike. A widget that matches no branch yields a null QString, which compares equal
// to an empty one.
QString TextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    return {};
}

QObject* AsObject(QObject* object) {
    return object;
}
// Overload resolution picks this one for a member declared as LinkIndicator*. The cast finds the
// QObject part of the object behind the pointer at run time, and gives null when there is none.
QObject* AsObject(LinkIndicator* indicator) {
    return dynamic_cast<QObject*>(indicator);
}

// Each member pointer gives its own instantiation, yet all share one plain function signature, so
// the table can hold them as ordinary function pointers although the members differ in type.
template <auto Member>
QObject* MemberOf(const ConsoleControls& controls) {
    return AsObject(controls.*Member);
}

using M = ConsoleControls;

struct ControlRow {
    const char16_t* name;
    QObject* (*member)(const ConsoleControls&);
    Kind kind;
    const char16_t* parent;  // empty: the window
    // In the parent's coordinates, as QWidget::geometry() gives it: 按钮4 at (8, 120) in 分组框2,
    // itself at (6, 6), stands at (14, 126) in the window.
    QRect place;
    const char16_t* text;
    bool visible = true;
    bool enabled = true;
};

// Some controls lie over a group box without belonging to it: 按钮16 at (15, 167) falls inside
// 分组框2's area but is a child of the window, so its place counts from the window's corner. The
// order of rows is free, since parents are looked up by name.
const ControlRow kControls[] = {
    {u"标签7", MemberOf<&M::标签7>, Kind::Label, u"", {8, 246, 40, 24}, u"COM:"},
    {u"串口号", MemberOf<&M::串口号>, Kind::List, u"", {49, 250, 50, 20}, u"3"},
    {u"波特率", MemberOf<&M::波特率>, Kind::List, u"", {50, 234, 64, 20}, u"9600", false},
    {u"标签2", MemberOf<&M::标签2>, Kind::Label, u"", {107, 248, 48, 24}, u"设备ID:"},
    {u"设备ID", MemberOf<&M::设备ID>, Kind::List, u"", {148, 251, 50, 20}, u"1"},
    {u"外形框1", MemberOf<&M::外形框1>, Kind::Shape, u"", {210, 250, 20, 20}, u""},
    {u"按钮1", MemberOf<&M::按钮1>, Kind::Button, u"", {247, 245, 80, 31}, u"联机"},
    {u"按钮2", MemberOf<&M::按钮2>, Kind::Button, u"", {348, 245, 80, 31}, u"开启负载"},
    {u"按钮3", MemberOf<&M::按钮3>, Kind::Button, u"", {446, 245, 80, 31}, u"关闭负载"},
    {u"ONOFF", MemberOf<&M::ONOFF>, Kind::Button, u"", {544, 245, 50, 31}, u"OFF", true, false},
    {u"分组框2", MemberOf<&M::分组框2>, Kind::Group, u"", {6, 6, 330, 226}, u"设定控制："},
    {u"标签1", MemberOf<&M::标签1>, Kind::Label, u"", {16, 29, 64, 83}, u"设定\r\n电压"},
    {u"设定值", MemberOf<&M::设定值>, Kind::Edit, u"", {81, 36, 239, 69}, u"000.0V"},
    {u"按钮4", MemberOf<&M::按钮4>, Kind::Button, u"分组框2", {8, 120, 45, 24}, u"+100"},
    {u"按钮5", MemberOf<&M::按钮5>, Kind::Button, u"分组框2", {60, 120, 45, 24}, u"+10"},
    {u"按钮6", MemberOf<&M::按钮6>, Kind::Button, u"分组框2", {112, 120, 45, 24}, u"+1"},
    {u"按钮8", MemberOf<&M::按钮8>, Kind::Button, u"分组框2", {165, 120, 45, 24}, u"+0.1"},
    {u"按钮9", MemberOf<&M::按钮9>, Kind::Button, u"分组框2", {217, 120, 45, 24}, u"+0.01"},
    {u"按钮10", MemberOf<&M::按钮10>, Kind::Button, u"分组框2", {270, 120, 45, 24}, u"校电压"},
    {u"按钮16", MemberOf<&M::按钮16>, Kind::Button, u"", {15, 167, 45, 24}, u"-100"},
    {u"按钮17", MemberOf<&M::按钮17>, Kind::Button, u"", {67, 167, 45, 24}, u"-10"},
    {u"按钮18", MemberOf<&M::按钮18>, Kind::Button, u"", {118, 167, 45, 24}, u"-1"},
    {u"按钮15", MemberOf<&M::按钮15>, Kind::Button, u"", {169, 167, 45, 24}, u"-0.1"},
    {u"按钮14", MemberOf<&M::按钮14>, Kind::Button, u"", {222, 167, 45, 24}, u"-0.01"},
    {u"按钮7", MemberOf<&M::按钮7>, Kind::Button, u"分组框2", {272, 162, 45, 24}, u"校电流"},
    {u"CC", MemberOf<&M::CC>, Kind::Radio, u"", {18, 204, 62, 16}, u"CC恒流"},
    {u"CV", MemberOf<&M::CV>, Kind::Radio, u"", {90, 204, 59, 16}, u"CV恒压"},
    {u"CW", MemberOf<&M::CW>, Kind::Radio, u"", {164, 204, 78, 16}, u"CW恒功率"},
    {u"CR", MemberOf<&M::CR>, Kind::Radio, u"", {255, 204, 72, 16}, u"CR恒电阻"},
    {u"分组框3", MemberOf<&M::分组框3>, Kind::Group, u"", {344, 6, 416, 226}, u"实时状态："},
    {u"编辑框3", MemberOf<&M::编辑框3>, Kind::Edit, u"分组框3", {8, 21, 128, 58}, u"00.0V"},
    {u"编辑框4", MemberOf<&M::编辑框4>, Kind::Edit, u"分组框3", {143, 21, 128, 58}, u"0.00A"},
    {u"编辑框5", MemberOf<&M::编辑框5>, Kind::Edit, u"分组框3", {277, 22, 128, 58}, u"0.00W"},
    {u"编辑框1", MemberOf<&M::编辑框1>, Kind::Edit, u"分组框3", {8, 89, 128, 58}, u"000C"},
    {u"编辑框2", MemberOf<&M::编辑框2>, Kind::Edit, u"分组框3", {144, 90, 128, 58}, u"000C"},
    {u"编辑框6", MemberOf<&M::编辑框6>, Kind::Edit, u"分组框3", {280, 89, 128, 58}, u"0R"},
    {u"编辑框7", MemberOf<&M::编辑框7>, Kind::Edit, u"分组框3", {8, 158, 128, 58}, u"0mAh"},
    {u"编辑框8", MemberOf<&M::编辑框8>, Kind::Edit, u"分组框3", {144, 158, 128, 58}, u"0Wh"},
    {u"编辑框9", MemberOf<&M::编辑框9>, Kind::Edit, u"分组框3", {280, 158, 128, 58}, u"0Min"},
    {u"记录数据选择框",
     MemberOf<&M::记录数据选择框>,
     Kind::Check,
     u"",
     {602, 251, 103, 24},
     u"保存数据记录"},
    {u"隔几秒", MemberOf<&M::隔几秒>, Kind::Edit, u"", {695, 255, 24, 16}, u"1"},
    {u"标签4", MemberOf<&M::标签4>, Kind::Label, u"", {725, 251, 32, 24}, u"秒/次"},
    {u"临时转换框", MemberOf<&M::临时转换框>, Kind::Edit, u"", {79, 3, 153, 21}, u"", false},
};

class WindowControls : public ShownWindow {};

TEST_F(WindowControls, EveryControlIsBuiltAsTheTablesGiveIt) {
    for (const ControlRow& row : kControls) {
        const QString name = QString::fromUtf16(row.name);
        SCOPED_TRACE(name.toStdString());
        QWidget* w = control(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(row.member(*window), w);
        EXPECT_TRUE(IsKind(w, row.kind));
        // An empty name starts with its terminating zero, which picks the window itself.
        QWidget* parent = *row.parent ? control(row.parent) : window.get();
        EXPECT_EQ(w->parentWidget(), parent);
        EXPECT_EQ(w->geometry(), row.place);
        EXPECT_EQ(TextOf(w), QString::fromUtf16(row.text));
        EXPECT_EQ(w->isVisible(), row.visible);
        EXPECT_EQ(w->isEnabled(), row.enabled);
    }
}

TEST_F(WindowControls, GroupBoxesLieBeneathEveryOtherControl) {
    const QObjectList& stack = window->children();  // bottom first
    // Index of the lowest child widget that is no group box; children that are not widgets are
    // passed over. Without such a widget the result is the list's size, which is beyond every
    // index.
    const qsizetype lowestOther = [&] {
        for (qsizetype i = 0; i < stack.size(); ++i) {
            if (stack[i]->isWidgetType() && !qobject_cast<QGroupBox*>(stack[i])) return i;
        }
        return stack.size();
    }();
    EXPECT_LT(stack.indexOf(window->分组框2), lowestOther);
    EXPECT_LT(stack.indexOf(window->分组框3), lowestOther);
    for (const ControlRow& row : kControls) {
        QWidget* w = control(row.name);
        // childAt() passes over hidden widgets, so a hidden control could not be hit. A group
        // box's centre may be covered by its own children: that of 分组框3 is (207, 112), inside
        // 编辑框2.
        if (!w->isVisible() || row.kind == Kind::Group) continue;
        // childAt() wants window coordinates: the centre (22, 11) of 按钮4 becomes (36, 137) once
        // its own place and its group box's are added.
        const QPoint centre = w->mapTo(window.get(), w->rect().center());
        QWidget* hit = window->childAt(centre);
        // childAt() returns the innermost widget, which may be a part inside the control.
        EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << QString::fromUtf16(row.name).toStdString();
    }
}

TEST_F(WindowControls, ListsOfferTheirItemsWithTheStartSelection) {
    QStringList numbers;
    for (int n = 1; n <= 20; ++n) numbers << QString::number(n);
    const QStringList rates = {u"2400"_qs,  u"4800"_qs,  u"9600"_qs,  u"14400"_qs,
                               u"19200"_qs, u"38400"_qs, u"115200"_qs};
    const struct {
        QComboBox* list;
        QStringList items;
        QString selected;
    } cases[] = {
        {window->串口号, numbers, u"3"_qs},
        {window->设备ID, numbers, u"1"_qs},
        {window->波特率, rates, u"9600"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        QStringList items;
        for (int i = 0; i < c.list->count(); ++i) items << c.list->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(c.list->currentText(), c.selected);
        EXPECT_FALSE(c.list->isEditable());
    }
    EXPECT_TRUE(window->波特率->isHidden());
}

TEST_F(WindowControls, AnOpenListStandsNoTallerThanTheBoxAllows) {
    QComboBox* list = window->串口号;
    list->showPopup();
    QWidget* popup = list->view()->window();
    // The measurements below need the popup on screen, with its geometry settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const int rowHeight = list->view()->visualRect(list->model()->index(0, 0)).height();
    EXPECT_EQ(rowHeight, list->view()->fontMetrics().height() + 1);
    const QRect box(list->mapToGlobal(QPoint(0, 0)), list->size());
    // The height of the rectangle around box and popup together, both in global coordinates. With
    // rows of 16 pixels it has to be 129 to 160; the lower bound fails a list that leaves room for
    // two more rows unused.
    const int openHeight = box.united(popup->frameGeometry()).height();
    EXPECT_LE(openHeight, 160);
    EXPECT_GT(openHeight, 160 - 2 * rowHeight);
    list->hidePopup();
}

TEST_F(WindowControls, TheSetValueCaptionIsStoredByteForByte) {
    // Compared as UTF-8 bytes, so both the carriage return and the line feed have to survive in
    // the label.
    EXPECT_EQ(window->标签1->text().toUtf8(), QByteArray("\xE8\xAE\xBE\xE5\xAE\x9A\r\n"
                                                         "\xE7\x94\xB5\xE5\x8E\x8B"));
    EXPECT_TRUE(window->标签1->wordWrap());
    EXPECT_EQ(window->标签1->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace
}  // namespace pelmora
