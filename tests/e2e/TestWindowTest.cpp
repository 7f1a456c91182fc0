// The battery test window against the virtual battery: the real window and console offscreen,
// the program engine over the console's connection.

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "ConsoleFixture.h"
#include "app/ChartLauncher.h"
#include "chart/ChartWindow.h"
#include "chart/CurvePlot.h"
#include "history/SampleClock.h"
#include "history/SampleHistory.h"
#include "loadsim/Battery.h"
#include "testwindow/TestTemplates.h"
#include "testwindow/TestWindow.h"

namespace pelmora::e2e {
namespace {

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A process's file under /proc, empty when the process has gone (reading it then fails, which
// the standard streams would throw from).
std::string ProcessFileText(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// A killed console's off guard that is still waiting for its device when the test ends, as a
// failing test leaves it: it lives in a session of its own and would hold the test's output
// for its ten minutes. Found by the temporary directory the test gave the console.
void EndGuardsLeftBehind(const QString& home) {
    const std::string ours = "TMPDIR=" + home.toStdString() + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::filesystem::path& process = entry.path();
        if (ProcessFileText(process / "cmdline").find("--off-guard") == std::string::npos) continue;
        if (ProcessFileText(process / "environ").find(ours) == std::string::npos) continue;
        ::kill(std::stoi(entry.path().filename().string()), SIGKILL);
    }
}

// 0.1 Ah at 1 A is six minutes of the battery's time, 72 s at five times the speed. What is
// drawn past the cutoff is the time from the reading below it to the off, a reading's time or
// so: one reading ends it, so that it stays within 3 % of what the battery holds. The cutoff
// stands above the knee, three readings before the guard's half a volt below it.
constexpr double kRatedAh = 0.1;
const QStringList kBattery{"--capacity", "0.1", "--speed", "5"};
constexpr double kAmps = 1.0;
constexpr double kCutoff = 11.5;

std::string CapacityProgram(double restBeforeSeconds = 0) {
    return ProgramText(CapacityTemplate(),
                       DefaultValues(CapacityTemplate(), {{"amps", kAmps},
                                                          {"cutoff", kCutoff},
                                                          {"rest_before", restBeforeSeconds},
                                                          {"cutoff_samples", 1}}),
                       kRatedAh);
}

class TestWindowTest : public ConsoleFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConsoleFixture::SetUp());
        // The console's own entry point is the guard, as when the console runs a test.
        test = std::make_unique<TestWindow>(*console, (home.path() + "/tests").toStdString(),
                                            PELMORA_CONSOLE);
        test->show();
    }
    void TearDown() override {
        test.reset();
        EndGuardsLeftBehind(home.path());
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
    // The window says the device is gone.
    bool Away() const { return Label("读数")->text().contains(QStringLiteral("设备已断开")); }

    // The virtual load pulls its device out, or plugs it in again.
    void Unplug() { ::kill(static_cast<pid_t>(load.processId()), SIGUSR2); }
    // The load's notes of its device going, on the trace's clock.
    std::vector<double> Unplugged() const { return NoteTimes(tracePath, "unplugged"); }
    // The off requests the load received after a time on the trace's clock.
    std::vector<double> OffsAfter(double ms) const {
        std::vector<double> offs;
        for (const TraceFrame& f : Requests(Trace())) {
            if (f.timeMs > ms && f.bytes == WriteFrame(1, 2, 0)) offs.push_back(f.timeMs);
        }
        return offs;
    }

    std::unique_ptr<TestWindow> test;
};

// The steps as a summary file has them: what each was, why it ended; and the charge the last
// one drew.
struct RunShape {
    std::vector<std::pair<QString, QString>> steps;
    double lastStepAh = 0;
    QString stopped;
    int exitStatus = -1;
};

RunShape ShapeOf(const QString& summaryPath) {
    QFile file(summaryPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    RunShape shape;
    shape.stopped = json["stopped"].toString();
    shape.exitStatus = json["exit_status"].toInt(-1);
    for (const QJsonValue step : json["steps"].toArray()) {
        shape.steps.emplace_back(step["step"].toString(), step["end_reason"].toString());
        shape.lastStepAh = step["charge_Ah"].toDouble();
    }
    return shape;
}

// A rest, then the discharge: the window marks each in turn, the discharge ends at the cutoff
// with what the battery holds above it, and pelmora-ctl run, given the same text, runs the
// same steps to the same ends and draws the same charge. The same to within what one reading
// draws and the off's wait for its slot: each run sees the cutoff at the first reading past
// it, and at five times the speed a reading stands for 6 s of the battery's time.
TEST_F(TestWindowTest, ACapacityTestFromTheTemplateRunsToItsCutoffAsRunDoes) {
    ASSERT_NO_FATAL_FAILURE(StartLoad(kBattery));
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The same text through pelmora-ctl run at the same time, against a battery as full as
    // port 4.
    QProcess secondLoad;
    ASSERT_NO_FATAL_FAILURE(StartLoadAt(secondLoad, 4, kBattery));
    const std::string program = CapacityProgram(2.4);
    const QString programPath = home.path() + "/capacity.toml";
    const QString summaryPath = home.path() + "/ctl.json";
    {
        QFile file(programPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(program));
    }
    ProgramEdit()->setPlainText(QString::fromStdString(program));
    ASSERT_EQ(Steps()->count(), 2);
    ASSERT_TRUE(test->StartTest());
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctl.start(PELMORA_CTL, {"run", programPath, "--port", "4", "--no-archive", "--summary",
                            summaryPath});
    std::vector<int> marked;
    ASSERT_TRUE(WaitFor(
        [&] {
            const int row = MarkedRow();
            if (row >= 0 && (marked.empty() || marked.back() != row)) {
                marked.push_back(row);
                EXPECT_FALSE(Steps()->item(row)->text().contains(QStringLiteral("轮")))
                    << "no loop, no pass: " << Steps()->item(row)->text().toStdString();
            }
            return Ended();
        },
        110000));
    EXPECT_EQ(marked, (std::vector<int>{0, 1}));
    EXPECT_EQ(MarkedRow(), -1) << "nothing runs any more";
    const TestOutcome& outcome = *test->outcome();
    EXPECT_EQ(outcome.result.status, ctl::ExitStatus::Done) << outcome.result.stopped;
    ASSERT_EQ(outcome.result.steps.size(), 2u) << outcome.summaryText;
    EXPECT_EQ(outcome.result.steps[0].end_key, "time") << outcome.summaryText;
    EXPECT_EQ(outcome.result.steps[1].end_key, "voltage_below") << outcome.summaryText;
    // The capacity is what the discharge drew to its cutoff; the off's own wait adds a little
    // after it.
    const ctl::StepRecord& discharge = outcome.result.steps[1];
    const double capacity = discharge.end.ampHours - discharge.start.ampHours;
    const double held = loadsim::HeldAboveCutoff({.capacityAh = kRatedAh}, kAmps, kCutoff).ampHours;
    EXPECT_NEAR(capacity, held, 0.03 * held) << outcome.summaryText;
    EXPECT_TRUE(Label("结束原因")->text().startsWith(QStringLiteral("测试完成")))
        << Label("结束原因")->text().toStdString();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(outcome.files.csv)));
    const auto writes = Writes(Trace());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), WriteFrame(1, 2, 0)) << "the last write is the off";

    // It ran beside the window's run: it may have ended already.
    ASSERT_TRUE(WaitFor([&] { return ctl.state() == QProcess::NotRunning; }, 110000));
    EXPECT_EQ(ctl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ctl.exitCode(), 0);
    const RunShape byWindow = ShapeOf(QString::fromStdString(outcome.files.summary));
    const RunShape byRun = ShapeOf(summaryPath);
    EXPECT_EQ(byWindow.steps, byRun.steps);
    constexpr double kSpeed = 5;
    const double readingAndSlotAh = (1.2 + 0.6) * kSpeed * kAmps / 3600;
    EXPECT_NEAR(byWindow.lastStepAh, byRun.lastStepAh, readingAndSlotAh);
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

// The load's input as another master reads it: "on", "off", or empty while the port is held.
QString InputByAnotherMaster() {
    QProcess read;
    read.start(PELMORA_CTL, {"read", "--port", "3", "--json"});
    if (!read.waitForFinished(5000) || read.exitCode() != 0) return {};
    return QJsonDocument::fromJson(read.readAllStandardOutput()).object()["input"].toString();
}

// How a running test is ended from the console's side.
struct EndCase {
    const char* name;
    std::function<void(TestWindow&, Console&)> end;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class EndsOffFirst : public TestWindowTest, public ::testing::WithParamInterface<EndCase> {};

// The off is on the line within a slot of the end, and nothing of the program is written
// after it; the load holds its input off.
TEST_P(EndsOffFirst, TheOffWithinASlotAndNothingAfterIt) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProgramEdit()->setPlainText(QString::fromStdString(CapacityProgram()));
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitFor([&] { return Drawing(); }, 20000)) << Label("读数")->text().toStdString();
    const double ended = NowMs();
    GetParam().end(*test, *console);
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, 15000));
    const OffSeen off = OffAfter(Requests(Trace()), ended);
    ASSERT_TRUE(off.atMs.has_value());
    EXPECT_LT(*off.atMs - ended, 1300.0);
    EXPECT_EQ(off.writesAfter, 0) << "the program's own off is the one already sent";
    EXPECT_EQ(test->outcome()->result.status, ctl::ExitStatus::Interrupted)
        << test->outcome()->result.stopped;
    console->Shutdown();
    EXPECT_EQ(InputByAnotherMaster(), QStringLiteral("off"));
}

INSTANTIATE_TEST_SUITE_P(
    TestWindow, EndsOffFirst,
    ::testing::Values(
        EndCase{"ItsStopButton",
                [](TestWindow& w, Console&) {
                    QTest::mouseClick(w.findChild<QPushButton*>("停止"), Qt::LeftButton);
                }},
        EndCase{"ItsWindowCloses", [](TestWindow& w, Console&) { w.close(); }},
        // What closing the console's window does: the link closes, the off before it.
        EndCase{"TheConsoleCloses", [](TestWindow&, Console& c) { c.Shutdown(); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadProgram {
    const char* name;
    const char* text;
    int line;
    const char* says;
};

void PrintTo(const BadProgram& p, std::ostream* os) {
    *os << p.name;
}

class RefusedProgram : public TestWindowTest, public ::testing::WithParamInterface<BadProgram> {};

// The fault stands at its line, in words and marked in the text; Start cannot be had and
// nothing is written to the load.
TEST_P(RefusedProgram, ShowsItsFaultAtItsLineAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProgramEdit()->setPlainText(QString::fromUtf8(GetParam().text));
    const QString shown = Label("程序错误")->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("第 %1 行: ").arg(GetParam().line)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(GetParam().says))) << shown.toStdString();
    const auto marks = ProgramEdit()->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].cursor.blockNumber(), GetParam().line - 1);
    EXPECT_FALSE(test->findChild<QPushButton*>("开始")->isEnabled());
    EXPECT_FALSE(test->StartTest());
    // Two polls of each block: the time any program would have taken to write.
    ASSERT_TRUE(WaitFor([&] { return ReadReplies(Trace(), 0x04).size() >= 2; }, 5000));
    EXPECT_TRUE(Writes(Trace()).empty());
    EXPECT_FALSE(test->outcome().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    TestWindow, RefusedProgram,
    ::testing::Values(
        BadProgram{"OutsideTheRatings",
                   "[guards]\ncutoff = 10\n\n[[step]]\ncc = 55\nuntil = { time = 10 }\n", 5,
                   "cc 55 A is outside"},
        BadProgram{"AnIntervalTheConsoleCannotRead",
                   "[guards]\ncutoff = 10\n\n[[step]]\ncc = 1\ninterval = 0.5\n"
                   "until = { time = 10 }\n",
                   4, "间隔至少 1.2 s"},
        BadProgram{"APulseTooShortForAReading",
                   "interval = 1.2\n[guards]\ncutoff = 10\n\n[[step]]\nrepeat = 2\n"
                   "  [[step.step]]\n  ir = { i1 = 1, i2 = 5, t1 = 10, t2 = 1 }\n",
                   8, "t2 1 s is shorter than the sample interval of 1.2 s"}),
    [](const auto& info) { return std::string(info.param.name); });

// The chart window shows where each step began, on its own time axis; a later run's steps
// replace an earlier one's.
TEST_F(TestWindowTest, TheChartMarksWhereEachStepBegan) {
    SampleClock clock;
    SampleHistory history;
    ChartLauncher charts(*window, history, clock);
    QObject::connect(test.get(), &TestWindow::TestBegan, &charts,
                     &ChartLauncher::ClearStepBoundaries);
    QObject::connect(test.get(), &TestWindow::StepBegan, &charts,
                     &ChartLauncher::AddStepBoundary);
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProgramEdit()->setPlainText(QStringLiteral(
        "interval = 1.2\n[guards]\ncutoff = 10\n[[step]]\nrest = 2.4\n"
        "[[step]]\ncc = 1\nuntil = { time = 2.4 }\n"));
    const std::int64_t startedMs = clock.NowMs();
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, 30000));
    charts.Open(0);
    const std::vector<std::int64_t> marks = charts.chart()->plot().StepBoundaries();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_GT(marks[0], startedMs);
    EXPECT_GE(marks[1] - marks[0], 2400) << "the rest lasted its time";
    EXPECT_LE(marks[1], clock.NowMs());
    ASSERT_TRUE(test->StartTest());
    EXPECT_TRUE(charts.chart()->plot().StepBoundaries().empty());
    test->StopTest("the test's end");
}

// The console killed while its test draws current: its own process is this test's child, and
// the off guard it armed switches the input off.
constexpr char kChildConfig[] = "PELMORA_TEST_WINDOW_CHILD_CONFIG";

// Only as the child of the tests below: connects to the parent's load, starts a long test, says
// so, says when its device is away, and waits to be killed.
TEST_F(TestWindowTest, ChildHoldsATestUntilKilled) {
    const QByteArray config = qgetenv(kChildConfig);
    if (config.isEmpty()) GTEST_SKIP() << "started only by TheConsoleKilledDuringATest";
    qputenv("XDG_CONFIG_HOME", config);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ProgramEdit()->setPlainText(QString::fromStdString(CapacityProgram()));
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitFor([&] { return Drawing(); }, 20000));
    std::fputs("drawing\n", stdout);
    std::fflush(stdout);
    if (WaitFor([&] { return Away(); }, 50000)) {
        std::fputs("away\n", stdout);
        std::fflush(stdout);
    }
    WaitFor([] { return false; }, 50000);
}

// The console of ChildHoldsATestUntilKilled, on this test's load; it dies with this test.
void StartHeldTest(QProcess& child, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildConfig, home + "/config");
    // The child is killed, so its own temporary home is never removed: it stands in ours.
    env.insert("TMPDIR", home);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=TestWindowTest.ChildHoldsATestUntilKilled"});
}

TEST_F(TestWindowTest, TheConsoleKilledDuringATestLeavesTheInputOffWithinTwoSeconds) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    QProcess child;
    StartHeldTest(child, home.path());
    ASSERT_TRUE(WaitFor([&] { return child.readAllStandardOutput().contains("drawing"); }, 40000));
    ASSERT_EQ(InputByAnotherMaster(), QString()) << "the console holds the port";
    const double killed = NowMs();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    QString input;
    ASSERT_TRUE(WaitFor([&] { return !(input = InputByAnotherMaster()).isEmpty(); }, 5000))
        << "the guard lets go of the port once the off is confirmed";
    EXPECT_EQ(input, QStringLiteral("off"));
    const OffSeen off = OffAfter(Requests(Trace()), killed);
    ASSERT_TRUE(off.atMs.has_value());
    EXPECT_LT(*off.atMs - killed, 2000.0);
}

// Two faults at once: the device pulled out while the test draws, then the console killed
// while it is away. The off guard waits for the device and switches the input off on its
// return.
TEST_F(TestWindowTest, TheConsoleKilledWhileItsDeviceIsAwayLeavesTheInputOffOnItsReturn) {
    constexpr double kAbsenceMs = 6000;
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--replug", "100000:" + QString::number(kAbsenceMs / 1000)}));
    QProcess child;
    StartHeldTest(child, home.path());
    QByteArray said;
    ASSERT_TRUE(WaitFor([&] { return (said += child.readAllStandardOutput()).contains("drawing"); },
                        40000));
    Unplug();
    ASSERT_TRUE(WaitFor([&] { return Unplugged().size() == 1; }, 5000));
    const double unpluggedAt = Unplugged().front();
    ASSERT_TRUE(WaitFor([&] { return (said += child.readAllStandardOutput()).contains("away"); },
                        5000))
        << "the console's window says its device is away";
    const double killed = NowMs();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    ASSERT_LT(killed, unpluggedAt + kAbsenceMs) << "killed while the device was away";
    // The guard looks for the device once a second: another master that held the port all
    // the while would keep it out, so it is asked only once the guard's off is on the line.
    ASSERT_TRUE(WaitFor([&] { return !OffsAfter(killed).empty(); },
                        static_cast<int>(kAbsenceMs) + 5000))
        << "the guard's off";
    EXPECT_GT(OffsAfter(killed).front(), unpluggedAt + kAbsenceMs) << "to the device that came back";
    QString input;
    ASSERT_TRUE(WaitFor([&] { return !(input = InputByAnotherMaster()).isEmpty(); }, 5000))
        << "the guard lets go of the port once the off is confirmed";
    EXPECT_EQ(input, QStringLiteral("off"));
}

// A device that drops out while a test draws and comes back by itself after its absence: the
// virtual load pulls it out at SIGUSR2 and plugs it in again under the same link.
struct Dropout {
    const char* name;
    int linkGraceSeconds;
    double absenceSeconds;
    ctl::ExitStatus status;
    std::vector<QString> endReasons;
};

void PrintTo(const Dropout& d, std::ostream* os) {
    *os << d.name;
}

std::string DropoutProgram(const Dropout& d) {
    return "interval = 1.2\n[guards]\ncutoff = 5\nlink_grace = " +
           std::to_string(d.linkGraceSeconds) +
           "\n\n[[step]]\ncc = 1\nuntil = { time = 6 }\n\n[[step]]\ncc = 2\n"
           "until = { time = 4 }\n";
}

QStringList ReplugLoad(const Dropout& d) {
    return {"--replug", "100000:" + QString::number(d.absenceSeconds)};
}

class DeviceAway : public TestWindowTest, public ::testing::WithParamInterface<Dropout> {
  protected:
    // Readings replied since the input went on: what a run drew with the device there.
    std::size_t ReadingsAfterOn() const {
        const auto trace = Trace();
        const auto on = std::find_if(trace.begin(), trace.end(), [](const TraceFrame& f) {
            return f.received && f.bytes == WriteFrame(1, 2, 1);
        });
        if (on == trace.end()) return 0;
        return static_cast<std::size_t>(std::count_if(on, trace.end(), [](const TraceFrame& f) {
            return !f.received && f.bytes.size() > 1 && f.bytes[1] == 0x04;
        }));
    }
};

// The window's test goes on through the absence or ends by the link grace, as pelmora-ctl run
// does with the same program and the same absence: the same steps, ends and exit status. The
// window says the device is away while it is; the input is off at the end, by another
// master's read once the device is back.
TEST_P(DeviceAway, TheTestGoesOnOrEndsAsRunDoesAndTheInputEndsOff) {
    const Dropout& d = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartLoad(ReplugLoad(d)));
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string program = DropoutProgram(d);
    ProgramEdit()->setPlainText(QString::fromStdString(program));
    ASSERT_TRUE(test->StartTest());
    ASSERT_TRUE(WaitFor([&] { return Drawing(); }, 20000)) << Label("读数")->text().toStdString();
    Unplug();
    ASSERT_TRUE(WaitFor([&] { return Unplugged().size() == 1; }, 5000));
    const double unpluggedAt = Unplugged().front();
    ASSERT_TRUE(WaitFor([&] { return Away(); }, 5000)) << Label("读数")->text().toStdString();
    EXPECT_TRUE(Label("最后事件")->text().contains(QStringLiteral("link lost")))
        << Label("最后事件")->text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, 40000))
        << Label("读数")->text().toStdString() << " | " << Label("最后事件")->text().toStdString()
        << " | " << OffsAfter(unpluggedAt).size() << " offs since it went";
    const TestOutcome& outcome = *test->outcome();
    EXPECT_EQ(outcome.result.status, d.status) << outcome.result.stopped;
    std::vector<QString> ends;
    for (const ctl::StepRecord& step : outcome.result.steps) ends.push_back(Q(step.end_key));
    EXPECT_EQ(ends, d.endReasons) << outcome.summaryText;
    const std::vector<double> offs = OffsAfter(unpluggedAt);
    ASSERT_FALSE(offs.empty()) << "the off went out to the device that came back";
    EXPECT_GT(offs.front(), unpluggedAt + d.absenceSeconds * 1000) << "not before it was back";
    EXPECT_FALSE(Away()) << "back: " << Label("读数")->text().toStdString();
    console->Shutdown();
    EXPECT_EQ(InputByAnotherMaster(), QStringLiteral("off"));

    // The same program and absence through pelmora-ctl run, against a load of its own trace.
    StopLoad();
    tracePath = home.path() + "/trace-run.log";
    ASSERT_NO_FATAL_FAILURE(StartLoad(ReplugLoad(d)));
    const QString programPath = home.path() + "/dropout.toml";
    const QString summaryPath = home.path() + "/run.json";
    {
        QFile file(programPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(program));
    }
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctl.start(PELMORA_CTL, {"run", programPath, "--port", "3", "--summary", summaryPath});
    // As the window's: unplugged once a reading or two has come in with the input on.
    ASSERT_TRUE(WaitFor([&] { return ReadingsAfterOn() >= 2; }, 20000));
    Unplug();
    ASSERT_TRUE(ctl.waitForFinished(40000));
    EXPECT_EQ(ctl.exitCode(), static_cast<int>(d.status));
    const RunShape byWindow = ShapeOf(Q(outcome.files.summary));
    const RunShape byRun = ShapeOf(summaryPath);
    EXPECT_EQ(byWindow.steps, byRun.steps);
    EXPECT_EQ(byWindow.exitStatus, byRun.exitStatus);
    EXPECT_EQ(byWindow.stopped.section(QLatin1Char(' '), 0, 3),
              byRun.stopped.section(QLatin1Char(' '), 0, 3))
        << byWindow.stopped.toStdString() << " | " << byRun.stopped.toStdString();
    EXPECT_EQ(InputByAnotherMaster(), QStringLiteral("off"));
}

INSTANTIATE_TEST_SUITE_P(
    TestWindow, DeviceAway,
    ::testing::Values(
        Dropout{"BackWithinTheGrace", 8, 3, ctl::ExitStatus::Done, {"time", "time"}},
        Dropout{"AwayPastTheGrace", 2, 5, ctl::ExitStatus::NoAnswer, {"guard"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora::e2e
