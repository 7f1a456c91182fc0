// Commands given while others wait: each goes out at its own slot, a load-off drops whatever
// has not been sent and goes as soon as the line allows, and the steps that wait are told.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <optional>

#include "SequenceFixture.h"
#include "control/FieldLook.h"
#include "control/LinkIndicator.h"
#include "protocol/Crc.h"
#include "support/WidgetLook.h"

namespace pelmora::seam {
namespace {

using test::ToolTipNow;

const Bytes kOff = Of(FrameLoadOff);

// The longest time between two measurement polls that ends after fromMs, the last poll before
// it counted.
std::int64_t LongestMeasurementGap(const std::vector<ScriptedLine::Sent>& sent, std::int64_t fromMs) {
    std::int64_t longest = 0;
    std::optional<std::int64_t> last;
    for (const ScriptedLine::Sent& s : sent) {
        if (s.bytes[1] != 0x04) continue;
        if (last && s.atMs > fromMs) longest = std::max(longest, s.atMs - *last);
        last = s.atMs;
    }
    return longest;
}

// Quick clicks: each step starts from the value the one before set, and while they wait the
// measurements are still asked for at least every 1.2 s, so no reading shown gets 2.4 s old.
TEST_F(Sequence, QuickStepsAddUpAndNeverHoldTheMeasurementsBack) {
    for (const int clicks : {3, 10, 30}) {
        SCOPED_TRACE(clicks);
        load.holding[4] = 1000;
        line.Run(1200);
        ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
        const std::size_t writesBefore = Writes().size();
        const std::int64_t clickedAt = line.Now();
        for (int i = 0; i < clicks; ++i) window.按钮6->click();
        EXPECT_EQ(ToolTipNow(window.设定值),
                  QStringLiteral("等待发送的步进: %1 个, 将设为 %2.00A").arg(clicks).arg(10 + clicks));
        // The set value may age while the load is stepped away from it, but is read again
        // before it would turn grey.
        int setValueStale = 0;
        ASSERT_TRUE(RunUntil(
            [&] {
                setValueStale += window.设定值->property(kFieldLookProperty).toString() ==
                                 QLatin1String(FieldLookName(FieldLook::Stale));
                return !console.CommandsWaiting();
            },
            200'000));
        EXPECT_EQ(setValueStale, 0);
        EXPECT_TRUE(ToolTipNow(window.设定值).isEmpty());
        std::vector<Bytes> expected;
        for (int i = 1; i <= clicks; ++i) expected.push_back(WriteFrame(4, 1000 + 100 * i));
        const std::vector<Bytes> writes = Writes();
        EXPECT_EQ(std::vector<Bytes>(writes.begin() + static_cast<std::ptrdiff_t>(writesBefore),
                                     writes.end()),
                  expected);
        EXPECT_LE(LongestMeasurementGap(line.SentFrames(), clickedAt), 1200);
        ASSERT_TRUE(RunUntil([&] { return window.设定值->text() == QStringLiteral("%1.00A").arg(10 + clicks); }));
        window.按钮1->click();
    }
}

// The off clicked while a step holds the line goes out the moment the step has had its wait,
// and the steps still waiting never do; the window was not held meanwhile.
TEST_F(Sequence, AnOffWhileAStepHoldsTheLineGoesAfterItsWaitAndDropsTheRest) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    for (int i = 0; i < 10; ++i) window.按钮6->click();
    ASSERT_TRUE(RunUntil([&] { return !Writes().empty(); }));
    const std::int64_t stepped = line.SentFrames().back().atMs;
    line.Run(100);
    window.按钮3->click();
    EXPECT_EQ(line.Now(), stepped + 100);
    ASSERT_TRUE(RunUntil([&] { return !console.CommandsWaiting(); }));
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Writes()[1], kOff);
    const auto off = std::find_if(line.SentFrames().begin(), line.SentFrames().end(),
                                  [](const ScriptedLine::Sent& s) { return s.bytes == kOff; });
    ASSERT_NE(off, line.SentFrames().end());
    EXPECT_EQ(off->atMs, stepped + 600);
    line.Run(5000);
    EXPECT_EQ(Writes().size(), 2u);
}

// "关闭负载" clicked while a step holds the line, then another unit chosen: the off still goes
// to the unit it was clicked for, before any frame to the new one, and the steps that waited
// are dropped.
TEST_F(Sequence, AWaitingOffGoesToItsUnitBeforeAnyFrameToAnotherOne) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    for (int i = 0; i < 3; ++i) window.按钮6->click();
    ASSERT_TRUE(RunUntil([&] { return !Writes().empty(); }));
    const std::size_t stepAt = line.SentFrames().size() - 1;
    window.按钮3->click();
    window.设备ID->setCurrentText(QStringLiteral("2"));
    ASSERT_TRUE(RunUntil([&] { return !console.CommandsWaiting(); }));
    line.Run(1200);
    const std::vector<ScriptedLine::Sent>& sent = line.SentFrames();
    ASSERT_GT(sent.size(), stepAt + 2);
    EXPECT_EQ(sent[stepAt + 1].bytes, kOff);
    for (std::size_t i = stepAt + 2; i < sent.size(); ++i) EXPECT_EQ(sent[i].bytes[0], 2) << i;
    EXPECT_EQ(Writes(), (std::vector<Bytes>{WriteFrame(4, 1100), kOff}));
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
