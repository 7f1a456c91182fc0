// The battery test window against the virtual battery: the real window and console offscreen,
// the program engine over the console's connection.

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "ConsoleFixture.h"
#include "loadsim/Battery.h"
#include "testwindow/TestTemplates.h"
#include "testwindow/TestWindow.h"

namespace pelmora::e2e {
namespace {

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// 0.1 Ah at 1 A is six minutes of the battery's time, 72 s at five times the speed. What is
// drawn past the cutoff is the time from the reading below it to the off, a reading's time or
// so: one reading ends it, so that it stays within 3 % of what the battery holds.
constexpr double kRatedAh = 0.1;
const QStringList kBattery{"--capacity", "0.1", "--speed", "5"};
constexpr double kAmps = 1.0;
constexpr double kCutoff = 11.0;

std::string CapacityProgram() {
    return ProgramText(CapacityTemplate{kRatedAh, kAmps, kCutoff, 0, 0, 1});
}

class TestWindowTest : public ConsoleFixture {
  protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        // The console's own entry point is the guard, as when the console runs a test.
        test = std::make_unique<TestWindow>(*console, (home.path() + "/tests").toStdString(),
                                            PELMORA_CONSOLE);
        test->show();
    }
    void TearDown() override {
        test.reset();
        ConsoleFixture::TearDown();
    }

    QPlainTextEdit* ProgramEdit() const { return test->findChild<QPlainTextEdit*>("程序"); }
    QLabel* Label(const char* name) const { return test->findChild<QLabel*>(name); }
    QListWidget* Steps() const { return test->findChild<QListWidget*>("步骤"); }
    // The row of the step list marked as running, -1 for none.
    int MarkedRow() const {
        for (int row = 0; row < Steps()->count(); ++row) {
            if (Steps()->item(row)->text().contains(QStringLiteral("▶"))) return row;
        }
        return -1;
    }
    bool Ended() const { return test->outcome().has_value(); }
    // A sample of the test has come in with the input on.
    bool Drawing() const { return Label("读数")->text().contains(QStringLiteral("电流 1.00 A")); }

    std::unique_ptr<TestWindow> test;
};

TEST_F(TestWindowTest, ACapacityTestFromTheTemplateRunsToItsCutoff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad(kBattery));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProgramEdit()->setPlainText(QString::fromStdString(CapacityProgram()));
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitFor([&] { return MarkedRow() == 0; }, 15000)) << "the one step is marked";
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, 100000));
    const TestOutcome& outcome = *test->outcome();
    EXPECT_EQ(outcome.result.status, ctl::ExitStatus::Done) << outcome.result.stopped;
    ASSERT_EQ(outcome.result.steps.size(), 1u);
    EXPECT_EQ(outcome.result.steps[0].end_key, "voltage_below") << outcome.summaryText;
    const double held = loadsim::HeldAboveCutoff({.capacityAh = kRatedAh}, kAmps, kCutoff).ampHours;
    EXPECT_NEAR(outcome.ampHours, held, 0.03 * held) << outcome.summaryText;
    EXPECT_EQ(MarkedRow(), -1) << "nothing runs any more";
    EXPECT_TRUE(Label("结束原因")->text().startsWith(QStringLiteral("测试完成")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(outcome.files.csv)));
    const auto writes = Writes(Trace());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), WriteFrame(1, 2, 0)) << "the last write is the off";
}

// The off of every requested stop, its time on the trace's clock, and whether any write followed.
struct OffSeen {
    std::optional<double> atMs;
    int writesAfter = 0;
};

OffSeen OffAfter(const std::vector<TraceFrame>& requests, double sinceMs) {
    OffSeen seen;
    for (const TraceFrame& f : requests) {
        if (f.timeMs < sinceMs) continue;
        if (!seen.atMs) {
            if (f.bytes == WriteFrame(1, 2, 0)) seen.atMs = f.timeMs;
        } else if (f.bytes.size() > 1 && f.bytes[1] == 0x06) {
            ++seen.writesAfter;
        }
    }
    return seen;
}

// What the load's input holds by the last settings reply.
std::optional<int> InputByLastReply(const std::vector<TraceFrame>& trace) {
    const auto replies = ReadReplies(trace, 0x03);
    if (replies.empty()) return std::nullopt;
    return replies.back().bytes[3 + 2 * 2 + 1];
}

TEST_F(TestWindowTest, StopPutsTheOffOnTheLineWithinASlotAndNothingAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProgramEdit()->setPlainText(QString::fromStdString(CapacityProgram()));
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitFor([&] { return Drawing(); }, 20000)) << Label("读数")->text().toStdString();
    const double clicked = NowMs();
    QTest::mouseClick(test->findChild<QPushButton*>("停止"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, 15000));
    const OffSeen off = OffAfter(Requests(Trace()), clicked);
    ASSERT_TRUE(off.atMs.has_value());
    EXPECT_LT(*off.atMs - clicked, 1300.0);
    EXPECT_EQ(off.writesAfter, 0) << "the program's own off is the Stop's";
    EXPECT_EQ(test->outcome()->result.status, ctl::ExitStatus::Interrupted);
    EXPECT_TRUE(WaitFor([&] { return InputByLastReply(Trace()) == 0; }, 3000));
}

}  // namespace
}  // namespace pelmora::e2e
