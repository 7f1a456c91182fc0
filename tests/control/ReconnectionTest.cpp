// A device that goes away while connected is tried again once a second; the open that
// succeeds starts afresh as a connect does, and "断开" ends the waiting.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "SequenceFixture.h"
#include "control/LinkIndicator.h"
#include "control/ReadingsObserver.h"
#include "support/WidgetLook.h"

namespace pelmora::seam {
namespace {

using test::ToolTipNow;

class Reconnect : public Sequence {
  protected:
    // Connected and read, then the adapter is pulled and stays away.
    void ReadThenLose() {
        ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
        line.openFailure = OpenFailure{OpenFailureReason::NoSuchDevice, "/dev/ttyUSB2", ENOENT, {}};
        line.Lose();
        attemptsBefore = line.OpenAttempts();
    }
    int Attempts() const { return line.OpenAttempts() - attemptsBefore; }
    QString Tip() const { return ToolTipNow(window.外形框1->widget()); }
    QString WaitingTip(int n) const {
        return QStringLiteral("设备已断开, 每秒重试一次 (已试 %1 次)").arg(n);
    }

    int attemptsBefore = 0;
};

TEST_F(Reconnect, WaitsRedAndTriesOnceASecond) {
    ASSERT_NO_FATAL_FAILURE(ReadThenLose());
    EXPECT_EQ(window.外形框1->fillColour(), kColourOpenFailed);
    EXPECT_EQ(window.按钮1->text(), QStringLiteral("断开"));
    EXPECT_EQ(Tip(), WaitingTip(0));
    line.Run(999);
    EXPECT_EQ(Attempts(), 0) << "the first attempt a second after the loss";
    line.Run(1);
    EXPECT_EQ(Attempts(), 1);
    line.Run(9000);
    EXPECT_EQ(Attempts(), 10) << "one attempt a second, never more";
    EXPECT_EQ(Tip(), WaitingTip(10));
    EXPECT_EQ(window.外形框1->fillColour(), kColourOpenFailed);
}

TEST_F(Reconnect, TheOpenThatSucceedsIsAConnectAndEndsTheWaiting) {
    ASSERT_NO_FATAL_FAILURE(ReadThenLose());
    line.Run(2000);
    line.openFailure.reset();
    load.holding[4] = 1500;  // changed while the link was down
    const std::size_t sentBefore = line.SentFrames().size();
    line.Run(1000);
    EXPECT_EQ(window.外形框1->fillColour(), kColourConnected);
    // A step before this connection's first settings reply sends nothing, whatever the set
    // value still shows from before.
    EXPECT_EQ(window.设定值->text(), QStringLiteral("10.00A"));
    Click(window.按钮6);
    EXPECT_TRUE(Writes().empty());
    // That reply showed the load: the waiting is over.
    EXPECT_EQ(line.RetryTimer().Period(), 0);
    EXPECT_TRUE(Tip().startsWith(QStringLiteral("已联机: /dev/ttyUSB2"))) << Tip().toStdString();
    ASSERT_TRUE(RunUntil([&] { return window.设定值->text() == QStringLiteral("15.00A"); }));
    EXPECT_GT(line.SentFrames().size(), sentBefore) << "polling runs again";
    line.Run(10000);
    EXPECT_EQ(Attempts(), 3) << "no attempt once connected";
}

// Another load where the device comes back (its calibration is not the lost load's): it is
// only read, let go again, and the tooltip says so; the lost load's return is taken up.
TEST_F(Reconnect, AnotherLoadAtThePathIsOnlyReadAndWaitedPast) {
    ASSERT_NO_FATAL_FAILURE(ReadThenLose());
    const auto calibration = load.holding[9];
    load.holding[9] = static_cast<std::uint16_t>(calibration + 1);
    line.openFailure.reset();
    line.Run(1000);
    Click(window.按钮6);
    line.Run(3000);
    EXPECT_TRUE(Writes().empty()) << "nothing is written to another device";
    EXPECT_EQ(Tip(), QStringLiteral("another device at /dev/ttyUSB2; waiting for the load"));
    EXPECT_EQ(window.外形框1->fillColour(), kColourOpenFailed);
    EXPECT_GE(Attempts(), 3) << "the attempts go on";

    load.holding[9] = calibration;
    line.Run(1000);
    ASSERT_TRUE(RunUntil([&] { return line.RetryTimer().Period() == 0; }));
    EXPECT_EQ(window.外形框1->fillColour(), kColourConnected);
    EXPECT_TRUE(Tip().startsWith(QStringLiteral("已联机: /dev/ttyUSB2"))) << Tip().toStdString();
}

// An off given while the device that came back has not yet shown itself the load waits for
// that: nothing but the settings read goes to a device not yet known (the off would push that
// read towards the next attempt, which lets the device go again), and the off goes out the
// moment the load is known.
class OffWhileReturning : public Reconnect, public ::testing::WithParamInterface<int> {};

TEST_P(OffWhileReturning, WaitsForTheLoadToShowItself) {
    ASSERT_NO_FATAL_FAILURE(ReadThenLose());
    line.openFailure.reset();
    ASSERT_TRUE(RunUntil([&] { return line.IsOpen(); }));
    line.Run(GetParam());
    window.按钮3->click();
    bool writtenBeforeKnown = false;
    ASSERT_TRUE(RunUntil([&] {
        const bool known = line.RetryTimer().Period() == 0;
        writtenBeforeKnown = writtenBeforeKnown || (!known && !Writes().empty());
        return known;
    })) << "the load is taken up again";
    EXPECT_FALSE(writtenBeforeKnown) << "nothing is written before the load shows itself";
    EXPECT_EQ(Attempts(), 1);
    ASSERT_TRUE(RunUntil([&] { return !Writes().empty(); }));
    EXPECT_EQ(Writes(), std::vector<Bytes>{Of(FrameLoadOff)});
}

// The off given at each moment of the first attempt's period.
INSTANTIATE_TEST_SUITE_P(Reconnect, OffWhileReturning,
                         ::testing::Values(0, 100, 200, 300, 400, 500, 600, 700, 800, 900),
                         [](const auto& info) { return "After" + std::to_string(info.param) + "ms"; });

TEST_F(Reconnect, DisconnectEndsTheWaiting) {
    ASSERT_NO_FATAL_FAILURE(ReadThenLose());
    line.Run(1500);
    Click(window.按钮1);
    EXPECT_EQ(window.外形框1->fillColour(), kColourDisconnected);
    EXPECT_EQ(window.按钮1->text(), QStringLiteral("联机"));
    EXPECT_EQ(line.RetryTimer().Period(), 0);
    EXPECT_EQ(Tip(), QStringLiteral("未联机"));
    line.openFailure.reset();
    line.Run(5000);
    EXPECT_EQ(Attempts(), 1);
    EXPECT_FALSE(line.IsOpen());
}

// The history hears of the return as of a connect, so the chart's line breaks at the gap.
TEST_F(Reconnect, TheReturnOpensANewLineOfReadings) {
    struct Opened final : ReadingsObserver {
        void MeasurementRequested() override {}
        void MeasurementDecoded(const ReadoutValues&) override {}
        void ConnectionOpened() override { ++count; }
        int count = 0;
    } opened;
    console.SetReadingsObserver(&opened);
    ASSERT_NO_FATAL_FAILURE(ReadThenLose());
    EXPECT_EQ(opened.count, 1);
    line.Run(2000);
    EXPECT_EQ(opened.count, 1) << "a failed attempt opens nothing";
    line.openFailure.reset();
    line.Run(1000);
    EXPECT_EQ(opened.count, 2);
}

// A second loss waits afresh: the count starts again from nothing.
TEST_F(Reconnect, EveryLossCountsItsOwnAttempts) {
    ASSERT_NO_FATAL_FAILURE(ReadThenLose());
    line.Run(3000);
    line.openFailure.reset();
    line.Run(1000);
    ASSERT_EQ(window.外形框1->fillColour(), kColourConnected);
    line.Lose();
    EXPECT_EQ(Tip(), WaitingTip(0));
    line.openFailure = OpenFailure{OpenFailureReason::NoSuchDevice, "/dev/ttyUSB2", ENOENT, {}};
    line.Run(2000);
    EXPECT_EQ(Tip(), WaitingTip(2));
}

// The log goes on through the gap with records that hold their time alone, and shows values
// again once both blocks have been read on the new link.
TEST_F(Reconnect, TheLogRecordsNothingInTheGapAndValuesOnceBothBlocksAreRead) {
    load.input[5] = 125;
    load.input[6] = 250;
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead("10.00A"));
    window.隔几秒->setText(QStringLiteral("100000"));  // the test makes the log's ticks itself
    window.记录数据选择框->click();
    const auto record = [&] { line.LogTimer().Fire(); };
    ASSERT_TRUE(RunUntil([&] { return window.编辑框3->text() == QStringLiteral("12.5V"); }));
    record();
    line.openFailure = OpenFailure{OpenFailureReason::NoSuchDevice, "/dev/ttyUSB2", ENOENT, {}};
    line.Lose();
    EXPECT_TRUE(window.记录数据选择框->isChecked()) << "a loss is no disconnect";
    record();
    line.openFailure.reset();
    line.Run(1000);
    ASSERT_EQ(window.外形框1->fillColour(), kColourConnected);
    record();  // nothing read yet on the new link
    line.Run(1300);
    record();

    EXPECT_EQ(LogColumns(),
              (QStringList{"10.00A, ,12.5,2.50", ", ,,", ", ,,", "10.00A, ,12.5,2.50"}));
}

}  // namespace
}  // namespace pelmora::seam
