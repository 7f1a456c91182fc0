// A device that drops out and comes back under a new name while pelmora-ctl polls it: watch
// rows go on empty through each gap and carry the load's values after it; a discharge keeps
// its clock and guards, goes on when the device is back in time, and otherwise goes on
// reopening it to switch the input off.
//
// PELMORA_WATCH_REPLUGS (3) sets how often the watch's load drops out; bench/replug/watch.sh
// runs it twenty times.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>

#include "CtlFixture.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

constexpr std::size_t kEventColumn = 13;
const std::vector<std::uint8_t> kOffRequest = WriteRequest(2, 0);

int WatchReplugs() {
    const char* text = std::getenv("PELMORA_WATCH_REPLUGS");
    return text ? std::max(1, std::atoi(text)) : 3;
}

std::vector<std::string> Events(const CsvRows& rows) {
    std::vector<std::string> events;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].size() > kEventColumn && !rows[i][kEventColumn].empty()) {
            events.push_back(rows[i][kEventColumn]);
        }
    }
    return events;
}

std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& head) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.rfind(head, 0) == 0;
    }));
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
        ++n;
    }
    return n;
}

int Register(const std::vector<std::uint8_t>& reply, int n) {
    return reply[3 + 2 * n] << 8 | reply[4 + 2 * n];
}

class LinkReturnTest : public CtlFixture {
  protected:
    void Unplug() { load->process().signal(SIGUSR2); }
    std::vector<double> Unplugged() const {
        return e2e::NoteTimes(QString::fromStdString(Path("trace.log")), "unplugged");
    }
    std::vector<e2e::TraceFrame> Trace() const {
        return e2e::ReadTrace(QString::fromStdString(Path("trace.log")));
    }
    std::size_t CountOf(const std::vector<std::uint8_t>& request) const {
        const auto requests = Requests();
        return static_cast<std::size_t>(std::count_if(
            requests.begin(), requests.end(), [&](const auto& r) { return r.bytes == request; }));
    }
    // Measurement replies since the input was switched on.
    std::size_t SamplesAfterOn() const {
        std::size_t n = 0;
        bool on = false;
        for (const e2e::TraceFrame& f : Trace()) {
            if (f.received && f.bytes == WriteRequest(2, 1)) on = true;
            if (on && !f.received && f.bytes.size() > 2 && f.bytes[1] == 0x04) ++n;
        }
        return n;
    }
};

TEST_F(LinkReturnTest, WatchRowsGoOnEmptyThroughEachGapAndCarryTheLoadsValuesAfter) {
    const int replugs = WatchReplugs();
    ASSERT_NO_FATAL_FAILURE(StartLoad(
        {"--replug", "1.2:0.8", "--input", "on", "--set", "4=500", "--speed", "20"}));
    const int rowsWanted = replugs * 4 + 1;  // a cycle is 2 s, four intervals
    const CtlRun run =
        Ctl({"watch", "--interval", "0.5", "--duration", std::to_string(rowsWanted * 0.5)},
            milliseconds(rowsWanted * 500 + 10000));
    ASSERT_EQ(run.status, 0) << run.err;
    std::ofstream(Path("watch.csv"), std::ios::binary) << run.out;
    const CsvRows rows = StandardCsvRows(Path("watch.csv"));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(rowsWanted) + 1) << "a row every interval";
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < rows[0].size(); ++i) column[rows[0][i]] = i;

    // Each valued row holds what one of the load's replies held, in the order they were sent;
    // a reply lost with its line when the plug was pulled is passed over.
    const auto trace = Trace();
    const auto measurements = e2e::ReadReplies(trace, 0x04);
    std::size_t next = 0;
    int gaps = 0;
    bool inGap = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const std::string& volts = row[column.at("voltage_V")];
        const std::string& mah = row[column.at("capacity_mAh")];
        if (row[column.at("mode")].empty() && volts.empty()) {
            gaps += inGap ? 0 : 1;
            inGap = true;
            continue;
        }
        inGap = false;
        if (volts.empty()) continue;  // the settings came, the plug went before the rest
        EXPECT_EQ(row[column.at("set_value")], "5.00") << "row " << i;
        while (next < measurements.size() &&
               std::to_string(Register(measurements[next].bytes, 9)) != mah) {
            ++next;
        }
        ASSERT_LT(next, measurements.size()) << "row " << i << " holds " << mah
                                             << " mAh, which the load never sent in this order";
        EXPECT_EQ(QString::number(Register(measurements[next].bytes, 5) / 10.0, 'f', 1)
                      .toStdString(),
                  volts)
            << "row " << i;
        ++next;
    }
    const std::size_t losses = Unplugged().size();
    EXPECT_GE(gaps, replugs) << run.out;
    EXPECT_LE(static_cast<std::size_t>(gaps), losses);
    EXPECT_EQ(Occurrences(run.err, "the device went away"), static_cast<std::size_t>(gaps))
        << "one line for each loss\n" << run.err;
    EXPECT_GE(Occurrences(run.err, ": link back at attempt "),
              static_cast<std::size_t>(replugs - 1)) << run.err;
}

// Back within the link grace: the run goes on to its cutoff, the clock and the guards having
// run on meanwhile, and the input is switched on once and off once.
TEST_F(LinkReturnTest, ADischargeWhoseDeviceComesBackInTimeEndsAtItsCutoff) {
    // Pulled out by the signal, the device comes back 3 s later by itself.
    ASSERT_NO_FATAL_FAILURE(
        StartLoad({"--capacity", "0.05", "--speed", "15", "--replug", "100000:3"}));
    const auto ctl = StartCtl({"discharge", "--current", "1", "--cutoff", "11.0", "--interval",
                               "0.2", "--link-grace", "5", "--csv", Path("run.csv")});
    ASSERT_TRUE(WaitUntil([&] { return SamplesAfterOn() >= 3; }, milliseconds(10000)))
        << ctl->err();
    Unplug();
    ASSERT_EQ(ctl->waitExit(milliseconds(30000)), 0) << ctl->err();
    EXPECT_EQ(ctl->out().rfind("stopped: voltage ", 0), 0U) << ctl->out();

    const auto events = Events(StandardCsvRows(Path("run.csv")));
    EXPECT_EQ(CountStarting(events, device() + ": link lost; reopening it once a second"), 1U)
        << ::testing::PrintToString(events);
    EXPECT_GE(CountStarting(events, "reopen attempt "), 2U) << "an attempt a second";
    EXPECT_LE(CountStarting(events, "reopen attempt "), 4U) << "and no more";
    EXPECT_EQ(CountStarting(events, "guard: no reading"), 0U);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "input off confirmed");
    EXPECT_EQ(CountOf(WriteRequest(2, 1)), 1U) << "switched on once";
    EXPECT_EQ(InputState(), "off");
}

// An outage within the grace that covers a step's end: the next step waits for the device,
// the program goes on to its end, and the summary's duration is the run's.
TEST_F(LinkReturnTest, AProgramWhoseDeviceIsAwayOverAStepsEndGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--replug", "100000:2.5"}));
    const std::string program = Path("p.toml");
    std::ofstream(program) << "interval = 0.2\n[guards]\ncutoff = 5\nlink_grace = 8\n"
                              "[[step]]\ncc = 1\nuntil = { time = 1 }\n"
                              "[[step]]\ncc = 2\nuntil = { time = 1.5 }\n";
    const auto ctl = StartCtl({"run", program, "--csv", Path("run.csv"), "--summary",
                               Path("s.json")});
    ASSERT_TRUE(WaitUntil([&] { return SamplesAfterOn() >= 2; }, milliseconds(10000)))
        << ctl->err();
    Unplug();
    ASSERT_EQ(ctl->waitExit(milliseconds(30000)), 0) << ctl->err();
    EXPECT_EQ(ctl->out().rfind("stopped: the program is done\n", 0), 0U) << ctl->out();
    QFile file(QString::fromStdString(Path("s.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray steps = summary["steps"].toArray();
    ASSERT_EQ(steps.size(), 2);
    for (const auto& step : steps) EXPECT_EQ(step.toObject()["end_reason"].toString(), "time");
    EXPECT_EQ(CountOf(WriteRequest(4, 200)), 1U) << "the second step's current, once";
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_GE(rows.size(), 3u);
    const double lastRow = std::stod(rows.back()[0]);
    EXPECT_GT(lastRow, 4.0) << "1 s, the outage, then 1.5 s";
    EXPECT_NEAR(summary["duration_s"].toDouble(), lastRow, 0.01);
    EXPECT_EQ(InputState(), "off");
}

// Away past the grace: the run ends, and the off goes on reopening the device once a second
// until it is back and confirms the input off.
TEST_F(LinkReturnTest, ADischargeWhoseDeviceStaysAwayPastTheGraceSwitchesItOffOnItsReturn) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--replug", "100000:4"}));
    const auto ctl = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval",
                               "0.2", "--link-grace", "1", "--csv", Path("run.csv")});
    ASSERT_TRUE(WaitUntil([&] { return SamplesAfterOn() >= 2; }, milliseconds(10000)))
        << ctl->err();
    Unplug();
    ASSERT_TRUE(WaitUntil([&] { return Unplugged().size() == 1; }, milliseconds(5000)));
    const double unpluggedAt = Unplugged().front();
    ASSERT_EQ(ctl->waitExit(milliseconds(15000)), 4) << ctl->err();
    EXPECT_NE(ctl->err().find("; the input is off\n"), std::string::npos) << ctl->err();

    const auto events = Events(StandardCsvRows(Path("run.csv")));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(CountStarting(events, "guard: no reading for "), 1U);
    EXPECT_GE(CountStarting(events, "reopen attempt "), 3U) << ::testing::PrintToString(events);
    EXPECT_EQ(CountStarting(events, device() + ": link lost"), 1U);
    EXPECT_EQ(events.back(), "input off confirmed");
    const auto trace = Trace();
    const auto off = std::find_if(trace.begin(), trace.end(), [&](const e2e::TraceFrame& f) {
        return f.received && f.bytes == kOffRequest;
    });
    ASSERT_NE(off, trace.end()) << "the off went out";
    EXPECT_GT(off->timeMs, unpluggedAt + 4000) << "to the device that came back";
    EXPECT_EQ(InputState(), "off");
}

// A device that never comes back: the off is given up at the deadline, and said so.
TEST_F(LinkReturnTest, TheOffDeadlineEndsTheWaitForADeviceThatStaysAway) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const auto ctl = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval",
                               "0.2", "--link-grace", "1", "--off-deadline", "3", "--csv",
                               Path("run.csv")});
    ASSERT_TRUE(WaitUntil([&] { return SamplesAfterOn() >= 2; }, milliseconds(10000)))
        << ctl->err();
    Unplug();
    ASSERT_EQ(ctl->waitExit(milliseconds(15000)), 8) << ctl->err();
    EXPECT_NE(ctl->err().find("the input off was not confirmed in 3 s"), std::string::npos)
        << ctl->err();
    const auto events = Events(StandardCsvRows(Path("run.csv")));
    ASSERT_FALSE(events.empty());
    EXPECT_GE(CountStarting(events, "reopen attempt "), 3U) << ::testing::PrintToString(events);
    EXPECT_LE(CountStarting(events, "reopen attempt "), 5U) << "once a second, for 1 + 3 s";
    EXPECT_EQ(events.back().rfind("input off not confirmed", 0), 0U) << events.back();
}

// The operator's word ends the wait for a device that does not come back.
TEST_F(LinkReturnTest, AStopSignalEndsTheWaitToSwitchOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const auto ctl = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval",
                               "0.2", "--link-grace", "1", "--csv", Path("run.csv")});
    ASSERT_TRUE(WaitUntil([&] { return SamplesAfterOn() >= 2; }, milliseconds(10000)))
        << ctl->err();
    Unplug();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream csv(Path("run.csv"));
            const std::string text((std::istreambuf_iterator<char>(csv)), {});
            const auto guard = text.find("guard: no reading for ");
            return guard != std::string::npos &&
                   text.find("reopen attempt ", guard) != std::string::npos;
        },
        milliseconds(10000)))
        << "waiting to switch the input off";
    ctl->signal(SIGTERM);
    ASSERT_EQ(ctl->waitExit(milliseconds(3000)), 8) << ctl->err();
    EXPECT_NE(ctl->err().find("the load may still be drawing current"), std::string::npos)
        << ctl->err();
}

// The guard follows the device back: a run killed after the return is switched off on the
// device as it came back, under its new name.
TEST_F(LinkReturnTest, TheOffGuardFollowsTheDeviceBack) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--replug", "100000:1"}));
    ChildProcess run({"/usr/bin/setsid", PELMORA_CTL, "discharge", "--current", "2", "--cutoff",
                      "5", "--interval", "0.2", "--csv", Path("run.csv"), "--port",
                      std::to_string(kPort)},
                     {{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                      {"XDG_DATA_HOME", (home.path() / "data").string()}});
    ASSERT_TRUE(WaitUntil([&] { return SamplesAfterOn() >= 2; }, milliseconds(10000)));
    Unplug();
    const auto csvHas = [&](const std::string& what) {
        std::ifstream csv(Path("run.csv"));
        const std::string text((std::istreambuf_iterator<char>(csv)), {});
        return text.find(what) != std::string::npos;
    };
    ASSERT_TRUE(WaitUntil([&] { return csvHas(": link back at attempt "); }, milliseconds(10000)));
    const std::size_t before = SamplesAfterOn();
    ASSERT_TRUE(WaitUntil([&] { return SamplesAfterOn() >= before + 2; }, milliseconds(5000)));

    ASSERT_EQ(::kill(-run.id(), SIGKILL), 0) << "the run leads a process group of its own";
    EXPECT_FALSE(run.waitExit(milliseconds(2000))) << "the run died by the signal";
    // The guard holds the device until it has confirmed the off and gone.
    EXPECT_TRUE(WaitUntil(
        [&] { return Ctl({"read", "--json"}).out.find("\"input\":\"off\"") != std::string::npos; },
        milliseconds(3000)));
    EXPECT_TRUE(WaitUntil([&] { return csvHas("off guard: "); }, milliseconds(3000)));
}

// Today's end at the first loss, when asked for.
TEST_F(LinkReturnTest, WithoutReconnectingAWatchEndsAtTheFirstLoss) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--replug", "0.8:0.5"}));
    const CtlRun run = Ctl({"watch", "--no-reconnect", "--interval", "0.2"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("went away"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pelmora::ctl::test
