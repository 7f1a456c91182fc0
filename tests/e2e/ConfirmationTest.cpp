// The virtual load's answer to each write decides whether 设定值 turns red: an echo keeps it
// blue, an exception or silence turns it red until the next confirmed command.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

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
    void StepAsUnit(int unit) {
        window->设备ID->setCurrentText(QString::number(unit));
        Click(window->按钮6);
    }
};

// Unit 2 on the same line refuses every write; unit 1 takes them.
TEST_F(ConfirmationTest, ARejectedWriteTurnsRedAndTheNextConfirmedOneBack) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(
        {"--units", "1,2", "--reject-writes", "2:3", "--set", "4=1000"}, "10.00A"));
    StepAsUnit(1);
    EXPECT_EQ(TextColourOf(window->设定值), kBlueText);
    EXPECT_TRUE(window->设定值->toolTip().isEmpty());

    StepAsUnit(2);
    EXPECT_EQ(TextColourOf(window->设定值), kRedText);
    const QString tip = window->设定值->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("命令被拒绝: 异常码 03 (非法数据值)\n")))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("\n应答: 02 86 03 "))) << tip.toStdString();

    StepAsUnit(1);
    EXPECT_EQ(TextColourOf(window->设定值), kBlueText);
    EXPECT_TRUE(window->设定值->toolTip().isEmpty());
    // The refused step was no base for the next one.
    EXPECT_EQ(Writes(Trace()), (std::vector<std::vector<std::uint8_t>>{
                                   WriteFrame(1, 4, 1100), WriteFrame(2, 4, 1200),
                                   WriteFrame(1, 4, 1200)}));
    EXPECT_TRUE(ToolTipNow(window->外形框1->widget())
                    .contains(QStringLiteral("命令: 已确认 2, 被拒绝 1, 未确认 0")));
}

TEST_F(ConfirmationTest, AWriteLeftUnansweredIsUnconfirmed) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--ignore-writes"}, "1.00A"));
    Click(window->按钮2);
    EXPECT_EQ(TextColourOf(window->设定值), kRedText);
    const QString tip = window->设定值->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("命令未确认: 负载没有应答\n"
                                              "发送: 01 06 00 02 00 01 E9 CA (寄存器 2 写入 1)\n"
                                              "应答: 无\n")))
        << tip.toStdString();
    EXPECT_TRUE(ToolTipNow(window->外形框1->widget())
                    .contains(QStringLiteral("命令: 已确认 0, 被拒绝 0, 未确认 1")));
}

}  // namespace
}  // namespace pelmora::e2e
