// Commands given while others wait: each goes out at its own slot, a load-off drops whatever
// has not been sent and goes as soon as the line allows, and the steps that wait are told.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "SequenceFixture.h"
#include "control/LinkIndicator.h"
#include "protocol/Crc.h"
#include "support/WidgetLook.h"

namespace pelmora::seam {
namespace {

using test::ToolTipNow;

const Bytes kOff = Of(FrameLoadOff);

// Three quick clicks: each step goes out a full period after the one before and starts from
// the value the one before set.
TEST_F(Sequence, QuickStepsGoOutOnePerSlotAndAddUp) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    for (int i = 0; i < 3; ++i) window.按钮6->click();
    EXPECT_EQ(ToolTipNow(window.设定值), QStringLiteral("等待发送的步进: 3 个, 将设为 13.00A"));
    ASSERT_TRUE(RunUntil([&] { return !console.CommandsWaiting(); }));
    EXPECT_TRUE(ToolTipNow(window.设定值).isEmpty());
    EXPECT_EQ(Writes(),
              (std::vector<Bytes>{WriteFrame(4, 1100), WriteFrame(4, 1200), WriteFrame(4, 1300)}));
    std::vector<std::int64_t> at;
    for (const ScriptedLine::Sent& s : line.SentFrames()) {
        if (s.bytes[1] == 0x06) at.push_back(s.atMs);
    }
    EXPECT_EQ(at[1] - at[0], 1200);
    EXPECT_EQ(at[2] - at[1], 1200);
    EXPECT_EQ(
        Sent(0x03).size() + Sent(0x04).size(),
        static_cast<std::size_t>(std::count_if(line.SentFrames().begin(), line.SentFrames().end(),
                                               [&](const auto& s) { return s.atMs < at[0]; })))
        << "no poll between the steps";
}

// The off clicked once a step has had its wait goes out at once, and the steps still waiting
// never do.
TEST_F(Sequence, AnOffAfterAStepsWaitGoesAtOnceAndDropsTheRest) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    for (int i = 0; i < 10; ++i) window.按钮6->click();
    ASSERT_TRUE(RunUntil([&] { return !Writes().empty(); }));
    const std::int64_t stepped = line.SentFrames().back().atMs;
    const std::int64_t clicked = line.Now();
    EXPECT_EQ(clicked, stepped + 600);
    window.按钮3->click();
    EXPECT_FALSE(console.CommandsWaiting());
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Writes()[1], kOff);
    EXPECT_EQ(line.SentFrames().back().atMs, clicked);
    line.Run(5000);
    EXPECT_EQ(Writes().size(), 2u);
}

// Steps and a mode change given before the off are dropped; a load-on given after it waits
// for its own slot behind it.
TEST_F(Sequence, AnOffDropsEveryCommandGivenBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    window.按钮2->click();
    window.按钮6->click();
    window.CV->click();
    window.按钮3->click();
    window.按钮3->click();
    window.按钮2->click();
    ASSERT_TRUE(RunUntil([&] { return !console.CommandsWaiting(); }));
    EXPECT_EQ(Writes(), (std::vector<Bytes>{kOff, Of(FrameLoadOn)}));
    EXPECT_TRUE(window.CC->isChecked());
}

// "断开" with an off still waiting: the off goes out before the port closes.
TEST_F(Sequence, ADisconnectSendsAWaitingOffFirst) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    line.Run(590);  // a poll now on the line
    window.按钮6->click();
    window.按钮3->click();
    ASSERT_TRUE(console.CommandsWaiting());
    window.按钮1->click();
    EXPECT_EQ(Writes(), std::vector<Bytes>{kOff});
    EXPECT_FALSE(line.IsOpen());
    EXPECT_FALSE(console.CommandsWaiting());
}

// 设备ID names unit 2, a load at unit 1 answers whatever unit is asked: its replies are
// another unit's, dropped and counted, and nothing of them is shown.
TEST_F(Sequence, RepliesFromAnotherUnitThanDeviceIdAreNotShown) {
    line.answer = [this](const Bytes& request) {
        Bytes toUnitOne(request.begin(), request.begin() + 6);
        toUnitOne[0] = 1;
        return load.Answer(WithCrc(toUnitOne));
    };
    window.设备ID->setCurrentText(QStringLiteral("2"));
    const QString shown = window.设定值->text();
    Connect();
    line.Run(3000);
    EXPECT_EQ(window.设定值->text(), shown);
    EXPECT_EQ(test::TextColourOf(window.设定值), test::kGreyText);
    const QString tip = ToolTipNow(window.外形框1->widget());
    EXPECT_TRUE(tip.contains(QStringLiteral("已解码的应答: 0"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("站号不符 0"))) << tip.toStdString();
}

}  // namespace
}  // namespace pelmora::seam
