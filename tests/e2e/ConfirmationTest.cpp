// The virtual load's answer to each write decides what its field shows: an echo keeps it as
// it was, an exception or silence turns 设定值 (or ONOFF, for the input switch) red until the
// next confirmed command of its kind, however many settings replies come meanwhile.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "support/WidgetLook.h"

namespace pelmora::e2e {
namespace {

using test::kBlueText;
using test::kRedText;
using test::TextColourOf;
using test::ToolTipNow;

class ConfirmationTest : public ConsoleFixture {
  protected:
    // Another unit is another load: a step goes to it once both its blocks have been read,
    // two replies decoded since the change (the polls alternate).
    void ChooseUnit(int unit) {
        window->设备ID->setCurrentText(QString::number(unit));
        const QRegularExpression decoded(QStringLiteral("已解码的应答: (\\d+)"));
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto match = decoded.match(ToolTipNow(window->外形框1->widget()));
                return match.hasMatch() && match.captured(1).toInt() >= 2;
            },
            3000));
    }
    std::size_t SettingsReplies() { return ReadReplies(Trace(), 0x03).size(); }
};

// Unit 2 on the same line refuses every write; unit 1 takes them.
TEST_F(ConfirmationTest, ARefusalStaysRedWhileSettingsRepliesComeUntilAConfirmedCommand) {
    window->设备ID->setCurrentText(QStringLiteral("2"));
    ASSERT_NO_FATAL_FAILURE(
        ConnectAndRead({"--units", "1,2", "--reject-writes", "2:3", "--set", "4=1000"}, "10.00A"));
    Click(window->按钮2);
    EXPECT_EQ(TextColourOf(window->ONOFF), kRedText);
    EXPECT_TRUE(ToolTipNow(window->ONOFF).startsWith(QStringLiteral("命令被拒绝: 异常码 03")));
    EXPECT_EQ(TextColourOf(window->设定值), kBlueText);
    EXPECT_TRUE(window->设定值->toolTip().isEmpty());

    Click(window->按钮6);
    const std::size_t settings = SettingsReplies();
    const QString tip = ToolTipNow(window->设定值);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("命令被拒绝: 异常码 03 (非法数据值)\n")))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("\n应答: 02 86 03 "))) << tip.toStdString();
    bool allRed = true;
    WaitFor(
        [&] {
            allRed = allRed && TextColourOf(window->设定值) == kRedText;
            return false;
        },
        5000);
    EXPECT_TRUE(allRed);
    EXPECT_GE(SettingsReplies(), settings + 3);
    EXPECT_EQ(ToolTipNow(window->设定值), tip);

    ASSERT_NO_FATAL_FAILURE(ChooseUnit(1));
    Click(window->按钮6);
    EXPECT_EQ(TextColourOf(window->设定值), kBlueText);
    EXPECT_TRUE(ToolTipNow(window->设定值).isEmpty());
    EXPECT_EQ(TextColourOf(window->ONOFF), kRedText) << "no switching command was confirmed";
    // The refused step was no base for the next one.
    EXPECT_EQ(Writes(Trace()),
              (std::vector<std::vector<std::uint8_t>>{WriteFrame(2, 2, 1), WriteFrame(2, 4, 1100),
                                                      WriteFrame(1, 4, 1100)}));
    EXPECT_TRUE(ToolTipNow(window->外形框1->widget())
                    .contains(QStringLiteral("命令: 已确认 1, 被拒绝 0, 未确认 0")));
}

TEST_F(ConfirmationTest, ASwitchLeftUnansweredIsUnconfirmedOnOnOff) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--ignore-writes"}, "1.00A"));
    Click(window->按钮2);
    EXPECT_EQ(TextColourOf(window->ONOFF), kRedText);
    EXPECT_NE(TextColourOf(window->设定值), kRedText);
    const QString tip = ToolTipNow(window->ONOFF);
    EXPECT_TRUE(
        tip.startsWith(QStringLiteral("命令未确认: 负载没有应答\n"
                                      "发送: 01 06 00 02 00 01 E9 CA (寄存器 2 写入 1)\n"
                                      "应答: 无\n")))
        << tip.toStdString();
    EXPECT_TRUE(ToolTipNow(window->外形框1->widget())
                    .contains(QStringLiteral("命令: 已确认 0, 被拒绝 0, 未确认 1")));
}

}  // namespace
}  // namespace pelmora::e2e
