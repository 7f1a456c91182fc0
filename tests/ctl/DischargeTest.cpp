// pelmora-ctl discharge against the virtual battery on a real pseudo-terminal: it stops on
// its guards with what the battery held, and however it ends the input is off afterwards.
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CtlFixture.h"
#include "support/NobodyCanRun.h"
#include "loadsim/Battery.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

// Zero-based index of the last CSV column, headed "event". A row with text there records something
// that happened, a row with it empty is a measurement. Events, Samples and WaitForSamples all
// split the record by this one index, so a column added before it shifts all three, and the
// voltage index 4 used below may need the same care.
constexpr std::size_t kEventColumn = 13;
// Requests are compared as whole frames, so this matches a write of 0 to register 2 and no other
// write to that register. The matching WriteRequest(2, 1) is the one that switches the input on.
const std::vector<std::uint8_t> kOffRequest = WriteRequest(2, 0);

// The size check comes first so that a short row is taken for a sample instead of being read past
// its end.
bool IsEvent(const std::vector<std::string>& row) {
    return row.size() > kEventColumn && !row[kEventColumn].empty();
}

// Keeps the order of the file, which lets the tests address events from the end: back() is how the
// input was left, the one before it is usually why the run stopped.
std::vector<std::string> Events(const CsvRows& rows) {
    std::vector<std::string> events;
    // Row 0 is the header, whose last field is the word "event" and would otherwise count as one.
    // With no rows at all the loop does not run.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (IsEvent(rows[i])) events.push_back(rows[i][kEventColumn]);
    }
    return events;
}

// The complement of Events: each row after the header lands in exactly one of the two lists.
std::vector<std::vector<std::string>> Samples(const CsvRows& rows) {
    std::vector<std::vector<std::string>> samples;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!IsEvent(rows[i])) samples.push_back(rows[i]);
    }
    return samples;
}

// capacity by the load's counter and by our integral, in mAh; -1 when the line is missing
std::pair<double, double> SummaryCapacity(const std::string& summary) {
    const std::string head = "capacity: ", middle = " mAh by the load's counter, ";
    const std::size_t at = summary.find(head);
    // When the head is missing, at is npos and a search from there finds nothing either, so both
    // misses end in the -1 pair below and substr is never reached with npos.
    const std::size_t mid = summary.find(middle, at);
    if (at == std::string::npos || mid == std::string::npos) return {-1, -1};
    // stod stops at the first character that is not part of the number, so the tails need no
    // cutting: from "49.8 mAh by the load's counter, 0.5 ..." the first call reads 49.8.
    return {std::stod(summary.substr(at + head.size())),
            std::stod(summary.substr(mid + middle.size()))};
}

// Tells whether a frame was sent at all, wherever it stands in the list. The caller narrows the
// list when earlier runs on the same load must not count.
bool HasRequest(const std::vector<e2e::TraceFrame>& requests, const std::vector<std::uint8_t>& r) {
    return std::any_of(requests.begin(), requests.end(),
                       [&](const e2e::TraceFrame& f) { return f.bytes == r; });
}

// Counts repeats of the same frame, which is how the tests see the off being retried: each attempt
// is one more identical request in the trace.
std::size_t CountRequests(const std::vector<e2e::TraceFrame>& requests,
                          const std::vector<std::uint8_t>& r) {
    return static_cast<std::size_t>(std::count_if(
        requests.begin(), requests.end(), [&](const e2e::TraceFrame& f) { return f.bytes == r; }));
}

class DischargeTest : public CtlFixture {
  protected:
    // Until the run's CSV, as far as it is written, holds this many samples that pass, or
    // the deadline. Sample rows are never quoted; the last line may still be on its way.
    bool WaitForSamples(
        std::size_t count, const std::function<bool(const std::vector<std::string>&)>& accept =
                               [](const auto&) { return true; }) {
        return WaitUntil(
            [&] {
                // The file is opened and read from the top on each poll, so n is a total and not a
                // gain since the last look. While the run has not created the file yet, nothing is
                // read and the wait goes on.
                std::ifstream csv(Path("run.csv"));
                std::size_t n = 0;
                for (std::string line; std::getline(csv, line);) {
                    // Rows end in CR LF and getline removes just the LF, so a line without the CR
                    // is still being written. Quoted lines are passed over because the plain split
                    // at commas below would cut them in the wrong places.
                    if (line.empty() || line.back() != '\r' ||
                        line.find('"') != std::string::npos) {
                        continue;
                    }
                    std::vector<std::string> fields;
                    std::stringstream split(line.substr(0, line.size() - 1));
                    for (std::string f; std::getline(split, f, ',');) fields.push_back(f);
                    // getline yields no field after a trailing comma, so a sample, whose event is
                    // empty, comes out one field short. Padding to 14 fields lets IsEvent see the
                    // empty event and lets accept read an index such as 4.
                    fields.resize(kEventColumn + 1);
                    // The header is recognised by its first column, since it has no other mark
                    // that sets it apart from a sample here.
                    if (line.rfind("time,", 0) != 0 && !IsEvent(fields) && accept(fields)) ++n;
                }
                return n >= count;
            },
            milliseconds(10000));
    }
};

TEST_F(DischargeTest, AFastBatteryStopsAtTheCutoffWithWhatItHeld) {
    // At 1 A the full 0.05 Ah would last 180 s; a hundred times faster that is 1.8 s, or about
    // nine samples at 0.2 s. A smaller capacity or a higher speed could leave too few samples for
    // the checks at the end of the record.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--capacity", "0.05", "--speed", "100"}));
    const CtlRun run = Ctl({"discharge", "--current", "1", "--cutoff", "11.0", "--interval", "0.2",
                            "--csv", Path("run.csv"), "--plot", Path("run.svg")},
                           milliseconds(30000));
    // Reaching the cutoff is the normal end of a discharge and gives 0; the other guards give 10.
    ASSERT_EQ(run.status, 0) << run.err;
    // rfind with position 0 can match at the start and nowhere else, so this reads "begins with".
    // The same form is used throughout for texts that go on with measured values.
    EXPECT_EQ(run.out.rfind("stopped: voltage ", 0), 0U) << run.out;
    EXPECT_NE(run.out.find("below the cutoff 11.0 V on 3 samples in a row"), std::string::npos);
    EXPECT_EQ(InputState(), "off");

    // The expected charge comes from the battery model itself, converted from Ah to mAh to match
    // the summary. If the summary line is missing, the -1 from SummaryCapacity falls outside the 5
    // % band and the test fails.
    const double held = loadsim::HeldAboveCutoff({.capacityAh = 0.05}, 1.0, 11.0).ampHours * 1000;
    const auto [counter, integral] = SummaryCapacity(run.out);
    EXPECT_NEAR(counter, held, held * 0.05) << run.out;
    // Our integral runs on the clock, the virtual battery a hundred times faster.
    EXPECT_NEAR(integral * 100, held, held * 0.05) << run.out;

    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].back(), "event");
    const auto events = Events(rows);
    // The checks below index the first two and the last two events, so four are needed to keep
    // them from overlapping.
    ASSERT_GE(events.size(), 4U);
    EXPECT_EQ(events[0].rfind("start: cc 1.00 A to 11.0 V", 0), 0U) << events[0];
    EXPECT_EQ(events[1], "input on confirmed");
    EXPECT_EQ(events[events.size() - 2].rfind("guard: voltage ", 0), 0U);
    EXPECT_EQ(events.back(), "input off confirmed");
    // The first and second sample below the cutoff did not end the run; the third did.
    const auto samples = Samples(rows);
    ASSERT_GE(samples.size(), 4U);
    // Walks back from the newest sample: the last three must be below 11.0 V and the fourth from
    // the end must not be. Voltages ending 11.1, 10.9, 10.7, 10.4 pass; one more low sample before
    // them would mean the run stopped late.
    for (std::size_t back = 1; back <= 4; ++back) {
        const double volts = std::stod(samples[samples.size() - back][4]);
        EXPECT_EQ(volts < 11.0, back <= 3) << "sample " << samples.size() - back << ": " << volts;
    }

    const auto requests = Requests();
    // The current is written in hundredths of an ampere, so 1 A is 100 in register 4. Value and
    // mode have to be in place before the input goes on, or the load would briefly draw whatever
    // it was set to before.
    const std::vector<std::vector<std::uint8_t>> writes{WriteRequest(4, 100), WriteRequest(1, 1),
                                                        WriteRequest(2, 1), kOffRequest};
    std::size_t at = 0;
    for (const auto& r : requests) {
        // The index moves on when the next expected write turns up, so reads in between are
        // ignored. It reaches 4 if the four writes occur in this order; an off sent before the on
        // would not be counted for the last place.
        if (at < writes.size() && r.bytes == writes[at]) ++at;
    }
    EXPECT_EQ(at, writes.size()) << "set value, mode, on, off in this order";
    EXPECT_EQ(CountRequests(requests, kOffRequest), 1U)
        << "the off guard, disarmed by the run's own off, sent one more";

    QFile svg(QString::fromStdString(Path("run.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    int texts = 0;
    // atEnd also becomes true on a parse error, so a broken file ends the loop and is told apart
    // by hasError afterwards. The comparison with StartElement comes first because readNext is
    // what moves the reader to the element that name then describes.
    while (!xml.atEnd())
        texts +=
            xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text");
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(texts, 10);
}

// One row of the table below. The words are added to a common command line, stopped is the text
// expected after "stopped: " and again on the error output, and modeWrite is the write to register
// 1 that the chosen kind of load must cause.
struct GuardRun {
    const char* guard;
    std::vector<std::string> words;
    const char* stopped;
    std::vector<std::uint8_t> modeWrite;
};

TEST_F(DischargeTest, EachGuardTripsOnItsOwn) {
    // One load serves the four runs in turn, so each run also depends on the one before having
    // left the input off: a run that finds it on is refused.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--speed", "100"}));
    const GuardRun runs[] = {
        {"capacity", {"--power", "60", "--max-ah", "0.05"}, "guard --max-ah: capacity ",
         WriteRequest(1, 3)},
        {"energy", {"--resistance", "2", "--max-wh", "0.5"}, "guard --max-wh: energy ",
         WriteRequest(1, 4)},
        {"time", {"--current", "2", "--max-time", "1"}, "guard --max-time: time ",
         WriteRequest(1, 1)},
        {"temperature",
         {"--current", "40", "--max-temp", "30"},
         "guard --max-temp: load temperature ",
         WriteRequest(1, 1)},
    };
    for (const GuardRun& r : runs) {
        SCOPED_TRACE(r.guard);
        // The trace keeps growing over the runs. Without this mark the temperature run, which
        // expects WriteRequest(1, 1), would be satisfied by the one the time run had sent.
        const std::size_t before = Requests().size();
        // A cutoff of 5 V is low enough for the guard under test to trip first. If the voltage
        // ended the run instead, the status would be 0 and not 10.
        std::vector<std::string> words{"discharge", "--cutoff",     "5", "--interval", "0.2",
                                       "--plot",    Path("run.png")};
        words.insert(words.end(), r.words.begin(), r.words.end());
        const CtlRun run = Ctl(words, milliseconds(30000));
        ASSERT_EQ(run.status, 10) << "a guard other than the cutoff: " << run.err;
        EXPECT_EQ(run.out.rfind("stopped: " + std::string(r.stopped), 0), 0U) << run.out;
        EXPECT_NE(run.err.find(": unit 1: " + std::string(r.stopped)), std::string::npos)
            << run.err;
        const auto requests = Requests();
        EXPECT_TRUE(HasRequest({requests.begin() + static_cast<long>(before), requests.end()},
                               r.modeWrite));
        // The second byte of a Modbus RTU request is the function code, and 0x06 is Write Single
        // Register. Searching from the back finds the last write of the run.
        const auto lastWrite = std::find_if(requests.rbegin(), requests.rend(),
                                            [](const auto& f) { return f.bytes[1] == 0x06; });
        ASSERT_NE(lastWrite, requests.rend());
        EXPECT_EQ(lastWrite->bytes, kOffRequest) << "the last write is the off";
        // lastWrite is a reverse iterator, so one less is the request sent just after it: the read
        // of register 2 that confirms the off.
        EXPECT_EQ((lastWrite - 1)->bytes, ReadHoldingRequest(2, 1)) << "and it is read back";
        EXPECT_EQ(InputState(), "off");
        // QImage is null when the file is missing or cannot be decoded, so this covers both the
        // writing of the plot and its format.
        EXPECT_FALSE(QImage(QString::fromStdString(Path("run.png"))).isNull());
    }
}

TEST_F(DischargeTest, TheTimeGuardTripsOnTimeWhateverTheInterval) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const auto started = std::chrono::steady_clock::now();
    // The limit of 1 s falls well inside the first interval of 5 s. A guard looked at just when a
    // sample is due would trip near 5 s, past the 4 s allowed below, which still leaves room for
    // starting the process.
    const CtlRun run = Ctl({"discharge", "--current", "1", "--cutoff", "5", "--max-time", "1",
                            "--interval", "5"},
                           milliseconds(15000));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(run.status, 10) << run.err;
    EXPECT_EQ(run.out.rfind("stopped: guard --max-time: time ", 0), 0U) << run.out;
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the sample after the time was waited for";
    EXPECT_EQ(InputState(), "off");
}

TEST_F(DischargeTest, EveryStopSignalEndsTheRunWithTheInputOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // WaitForSamples counts what is in the file, so the record of the previous signal would
        // satisfy it at once and the next signal could arrive before the input is on.
        std::filesystem::remove(Path("run.csv"));
        const auto ctl = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval",
                                   "0.2", "--csv", Path("run.csv")});
        // Three samples show that the run is past its start. A signal before the first write ends
        // with a different message, which has its own test.
        ASSERT_TRUE(WaitForSamples(3)) << ctl->err();
        ctl->signal(sig);
        ASSERT_EQ(ctl->waitExit(milliseconds(10000)), 7) << ctl->err();
        const std::string name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
        // The whole error output is compared, so an extra warning or a second line fails here too.
        EXPECT_EQ(ctl->err(), "pelmora-ctl: interrupted by " + name + "; the input is off\n");
        EXPECT_EQ(ctl->out().rfind("stopped: interrupted by " + name + "\n", 0), 0U);
        const auto events = Events(StandardCsvRows(Path("run.csv")));
        ASSERT_GE(events.size(), 2U);
        EXPECT_EQ(events[events.size() - 2], "interrupted by " + name);
        EXPECT_EQ(events.back(), "input off confirmed");
        EXPECT_EQ(InputState(), "off");
    }
}

TEST_F(DischargeTest, AStopBeforeTheFirstWriteWritesNothing) {
    // The signal has to land after the first request and before the first write. The delay on the
    // load keeps that gap open.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--delay", "300"}));
    const auto ctl = StartCtl({"discharge", "--current", "2", "--cutoff", "5"});
    // A request in the trace proves that the run has reached the load, so the signal does not just
    // hit a process still starting up.
    ASSERT_TRUE(WaitUntil([&] { return !Requests().empty(); }, milliseconds(5000)));
    ctl->signal(SIGTERM);
    EXPECT_EQ(ctl->waitExit(milliseconds(5000)), 7);
    EXPECT_EQ(ctl->err(), "pelmora-ctl: interrupted by SIGTERM before anything was written\n");
    for (const auto& r : Requests()) EXPECT_NE(r.bytes[1], 0x06) << "a write was sent";
}

TEST_F(DischargeTest, InterruptedWhileTheLoadIsSilentItWaitsForTheLoadToSwitchOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const auto ctl = StartCtl({"discharge", "--current", "2", "--cutoff", "5", "--interval", "0.2",
                               "--csv", Path("run.csv")});
    ASSERT_TRUE(WaitForSamples(2)) << ctl->err();
    // The first SIGUSR1 makes the load stop answering, the second one below makes it answer again.
    // Requests still show up in the trace meanwhile, which is what makes the retries countable.
    load->process().signal(SIGUSR1);
    // Index 4 is the voltage; a sample the load did not answer is still recorded, with that field
    // empty. Waiting for one makes sure the signal meets a silent load.
    ASSERT_TRUE(WaitForSamples(1, [](const auto& row) { return row[4].empty(); }))
        << "no sample went unanswered";
    ctl->signal(SIGTERM);
    // Two offs mean the first went unanswered and was sent again. Waking the load before that
    // could let the first off succeed, and the retry would go untested.
    ASSERT_TRUE(
        WaitUntil([&] { return CountRequests(Requests(), kOffRequest) >= 2; }, milliseconds(10000)))
        << "the off is not retried";
    load->process().signal(SIGUSR1);
    // The silence does not change the reason for the end: the status is still that of an
    // interrupted run, since the off was confirmed after all.
    ASSERT_EQ(ctl->waitExit(milliseconds(15000)), 7) << ctl->err();
    const auto events = Events(StandardCsvRows(Path("run.csv")));
    ASSERT_GE(events.size(), 2U);
    EXPECT_EQ(events[events.size() - 2], "interrupted by SIGTERM");
    EXPECT_EQ(events.back(), "input off confirmed");
    EXPECT_EQ(InputState(), "off");
}

TEST_F(DischargeTest, ALinkLostForTheGraceStopsTheRunAndTheOffWaitsForTheLoad) {
    // The silence runs from about 1.5 s to 4 s. With a grace of 1 s the guard trips near 2.5 s,
    // which leaves some 1.5 s of unanswered offs before the load returns. A silence shorter than
    // the grace would not stop the run, and one barely longer might leave no retry to count.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--silent-after", "1.5", "--silent-for", "2.5"}));
    const CtlRun run = Ctl({"discharge", "--current", "2", "--cutoff", "5", "--interval", "0.2",
                            "--link-grace", "1", "--csv", Path("run.csv")},
                           milliseconds(20000));
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("no reading for "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; the input is off\n"), std::string::npos) << run.err;
    const auto events = Events(StandardCsvRows(Path("run.csv")));
    ASSERT_GE(events.size(), 2U);
    EXPECT_EQ(events[events.size() - 2].rfind("guard: no reading for ", 0), 0U);
    EXPECT_EQ(events.back(), "input off confirmed");
    EXPECT_GE(CountRequests(Requests(), kOffRequest), 2U) << "confirmed only once answered";
    EXPECT_EQ(InputState(), "off");
}

TEST_F(DischargeTest, AnOffThatIsNeverConfirmedIsSaidPlainly) {
    // Without --silent-for the load does not come back, so the off can never be confirmed.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--silent-after", "1"}));
    const CtlRun run = Ctl({"discharge", "--current", "2", "--cutoff", "5", "--interval", "0.2",
                            "--link-grace", "1", "--csv", Path("run.csv")},
                           milliseconds(30000));
    // An unconfirmed off outranks its cause: the lost link alone would give 4, as in the test
    // above, but 8 tells a script that current may still flow.
    EXPECT_EQ(run.status, 8) << run.err;
    EXPECT_NE(run.err.find(": the load may still be drawing current: switch it off at the load"),
              std::string::npos)
        << run.err;
    // One newline means the warning stands alone, with no separate line for the lost link.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const auto events = Events(StandardCsvRows(Path("run.csv")));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().rfind("input off not confirmed", 0), 0U) << events.back();
    EXPECT_GE(CountRequests(Requests(), kOffRequest), 5U) << "retried for 10 s";
}

TEST_F(DischargeTest, AnInputAlreadyOnIsRefusedWithoutAWriteUnlessForced) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on"}));
    const CtlRun refused = Ctl({"discharge", "--current", "1", "--cutoff", "5"});
    // The refusal has the status of a command line error, 2, and the message names the option that
    // overrides it.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("is already on"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << "no summary of a run that never started";
    for (const auto& r : Requests()) EXPECT_NE(r.bytes[1], 0x06) << "a write was sent";

    // The same load still has its input on, since the refused run wrote nothing. The forced run
    // ends it in the off state all the same, although that is not how it was found.
    const CtlRun forced = Ctl({"discharge", "--current", "1", "--cutoff", "5", "--interval", "0.2",
                               "--max-time", "1", "--force"});
    EXPECT_EQ(forced.status, 10) << forced.err;
    EXPECT_EQ(forced.out.rfind("stopped: guard --max-time: time ", 0), 0U) << forced.out;
    EXPECT_EQ(InputState(), "off");
}

TEST_F(DischargeTest, ACommandLineThatCannotBeRunTouchesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // Each message is a fragment looked for in the error output, so the wording around it may
    // change. The values lie just past a limit where there is one: 51 A, 61 V and 0.05 s against a
    // minimum of 0.1 s.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--current", "1"}, "--cutoff V is required"},
        {{"--cutoff", "11"}, "give one of --current A, --power W or --resistance OHM"},
        {{"--current", "1", "--power", "5", "--cutoff", "11"}, "exclude each other"},
        {{"--current", "0", "--cutoff", "11"}, "--current must be more than 0"},
        {{"--current", "51", "--cutoff", "11"}, "outside the load's range"},
        {{"--current", "1", "--cutoff", "11", "--plot", "run.pdf"}, ".svg or .png"},
        {{"--current", "1", "--cutoff", "11", "--interval", "0.05"}, "from 0.1 s to 30 days"},
        {{"--current", "1", "--cutoff", "61"}, "--cutoff: '61'"},
    };
    for (const auto& [words, message] : cases) {
        std::vector<std::string> all{"discharge"};
        all.insert(all.end(), words.begin(), words.end());
        const CtlRun run = Ctl(all);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    // A record that cannot be created is a file error, status 1, not a usage error. It has to be
    // noticed before the load is spoken to, which the last check of the test covers.
    const CtlRun unwritable =
        Ctl({"discharge", "--current", "1", "--cutoff", "11", "--csv", "/nonexistent-dir/run.csv"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write /nonexistent-dir/run.csv"), std::string::npos);
    // Checked once at the end, it covers the runs of the table and the unwritable record together,
    // because the trace spans them.
    EXPECT_TRUE(Requests().empty());
}

// A run that never begins (the input on already, a silent load, no device) keeps the old
// record as it was, in either format and for a program too.
TEST_F(DischargeTest, ARunThatNeverBeginsKeepsTheOldRecord) {
    const std::string program = Path("p.toml");
    std::ofstream(program) << "[guards]\ncutoff = 5\n[[step]]\ncc = 1\nuntil = { time = 5 }\n";
    const std::string old = "the old record\n";
    // The commands name the same file, so a single check serves the plain format, the BDF one and
    // the program.
    const std::vector<std::vector<std::string>> commands{
        {"discharge", "--current", "1", "--cutoff", "5", "--csv", Path("old.csv")},
        {"discharge", "--current", "1", "--cutoff", "5", "--csv", Path("old.csv"), "--csv-format",
         "bdf"},
        {"run", program, "--csv", Path("old.csv")}};
    // Load arguments with the status they lead to: an input already on is refused with 2, a load
    // silent from its start gives 4.
    const std::pair<std::vector<std::string>, int> loads[] = {
        {{"--input", "on"}, 2}, {{"--silent-after", "0"}, 4}};
    for (const auto& [loadArgs, status] : loads) {
        ASSERT_NO_FATAL_FAILURE(StartLoad(loadArgs));
        for (const auto& words : commands) {
            SCOPED_TRACE(words.front() + " " + words.back() + " " + loadArgs.front());
            // Written afresh for each command, so that a run which spoils the record does not make
            // the following ones fail as well.
            std::ofstream(Path("old.csv")) << old;
            const CtlRun run = Ctl(words, milliseconds(15000));
            EXPECT_EQ(run.status, status) << run.err;
            std::ifstream kept(Path("old.csv"));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), old);
            // A BDF record would have a JSON file beside it; a run that never begins must not
            // leave that behind either.
            EXPECT_FALSE(std::filesystem::exists(Path("old.bdf.json")));
        }
        // After the last pass this also takes the device away, which the loop below relies on to
        // get status 3.
        StopLoad();
    }
    for (const auto& words : commands) {
        std::ofstream(Path("old.csv")) << old;
        EXPECT_EQ(Ctl(words).status, 3) << "no device at the port";
        std::ifstream kept(Path("old.csv"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), old);
    }
}

// Two guards on one sample: the most urgent, the temperature, is the one that stops the run.
TEST_F(DischargeTest, OfTwoGuardsOnOneSampleTheMostUrgentStopsTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // With one sample enough for the cutoff, the first reading trips both guards: it is below 13
    // V, and 25 °C is above the limit of 20 °C.
    const CtlRun run = Ctl({"discharge", "--current", "1", "--cutoff", "13", "--cutoff-samples",
                            "1", "--max-temp", "20", "--interval", "0.2", "--csv",
                            Path("run.csv")});
    ASSERT_EQ(run.status, 10) << run.err;
    EXPECT_EQ(run.out.rfind("stopped: guard --max-temp: load temperature 25 °C above the limit of 20 °C\n", 0), 0U)
        << run.out;
    const auto events = Events(StandardCsvRows(Path("run.csv")));
    ASSERT_GE(events.size(), 4U);
    // Both guards are recorded, the urgent one first, followed by the event of the off. The
    // summary and the status go by the first alone.
    EXPECT_EQ(events[events.size() - 3].rfind("guard: load temperature ", 0), 0U);
    EXPECT_EQ(events[events.size() - 2].rfind("guard: voltage ", 0), 0U);
}

// A device that went away and came back at the same path during the off's retries is opened
// again for the off, which it then confirms.
TEST_F(DischargeTest, TheOffReopensADeviceThatCameBackAtTheSamePath) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--vanish", "1.5"}));
    // The run is given a link because a new load gets a pseudo-terminal of its own, whose name
    // need not be the old one. Pointing the link elsewhere stands for the device coming back at
    // the same path.
    const std::filesystem::path link = home.path() / "load-device";
    std::filesystem::create_symlink(device(), link);
    const auto ctl = StartCtl({"discharge", "--current", "1", "--cutoff", "5", "--interval", "0.2",
                               "--link-grace", "1", "--csv", Path("run.csv")},
                              link.string());
    // Once the guard is in the record the run has stopped sampling and is busy with its off.
    // Swapping the device earlier could let the sampling recover, and the run would go on.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream csv(Path("run.csv"));
            std::string text((std::istreambuf_iterator<char>(csv)), {});
            return text.find("guard: no reading for ") != std::string::npos;
        },
        milliseconds(10000)))
        << ctl->err();
    // The new load is started before the link is moved, so device() already names the new terminal
    // when the link is made again.
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(device(), link);
    // Reopening the device rescues the off and not the run: the status remains that of the lost
    // link.
    EXPECT_EQ(ctl->waitExit(milliseconds(15000)), 4) << ctl->err();
    EXPECT_NE(ctl->err().find("; the input is off\n"), std::string::npos) << ctl->err();
    const auto events = Events(StandardCsvRows(Path("run.csv")));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "input off confirmed");
}

// A way for the start to fail, given by the arguments of the load, with the exit status that tells
// the cases apart: 5 for a write the load rejects, 6 for one that has no effect.
struct RefusedStart {
    const char* name;
    std::vector<std::string> loadArgs;
    int status;
};

// A start that fails before the input write leaves the input as it was, off: the run says
// so and does not ask the load to confirm an off it never left.
TEST_F(DischargeTest, AStartRefusedBeforeTheInputWriteSwitchesNothingOn) {
    const RefusedStart cases[] = {
        {"refused", {"--reject-writes", "3"}, 5},
        // Unanswered: sent three times, then the read-back finds the load's own 1.00 A.
        {"unanswered", {"--ignore-writes"}, 6},
    };
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartLoad(c.loadArgs));
        const CtlRun run = Ctl({"discharge", "--current", "2", "--cutoff", "5", "--csv",
                                Path("run.csv")},
                               milliseconds(30000));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("; nothing was switched on\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Here WriteRequest(2, 1) is the line between the two kinds of ending: once it is sent the
        // run owes a confirmed off, before that it must not claim one.
        EXPECT_FALSE(HasRequest(Requests(), WriteRequest(2, 1))) << "the input write was sent";
        const auto events = Events(StandardCsvRows(Path("run.csv")));
        ASSERT_FALSE(events.empty());
        // The last event takes the place of "input off confirmed", so the record shows that no off
        // was needed.
        EXPECT_EQ(events.back(), "nothing was switched on");
        EXPECT_EQ(InputState(), "off");
        StopLoad();
    }
}

// The parameter says whether the run gives up root: true runs it as another user, false as whoever
// runs the tests.
class DischargeGuardTest : public DischargeTest, public ::testing::WithParamInterface<bool> {};

// SIGKILL of the whole process group of a run cannot reach the guard, which then switches
// the input off on the run's own descriptor and says so, also for an ordinary user.
TEST_P(DischargeGuardTest, AKilledRunLeavesTheInputOff) {
    const bool unprivileged = GetParam();
    // Changing the user takes root. When the tests already run as an ordinary user, the other case
    // covers that.
    if (unprivileged && ::geteuid() != 0) GTEST_SKIP() << "this test runs as an ordinary user";
    if (const auto why = unprivileged ? pelmora::test::NobodyCannotRun(PELMORA_CTL) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::filesystem::path out = home.path() / "out";
    std::filesystem::create_directory(out);
    const std::string csv = (out / "run.csv").string();
    // setsid puts the run in a session and process group of its own. Without it the kill of the
    // group below could not be aimed at the run apart from the test.
    std::vector<std::string> words{"setsid",   PELMORA_CTL, "discharge", "--current", "2",
                                   "--cutoff", "5",         "--interval", "0.2",      "--csv",
                                   csv,        "--device",  device()};
    if (unprivileged) {
        // The home of the test is its own; the user may pass through it to a directory of its own.
        std::filesystem::permissions(home.path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        std::filesystem::permissions(out, std::filesystem::perms::all);
        // Replaces the mode of the terminal so that the other user can open it, while the owner,
        // the virtual load's side of the test, keeps its access.
        std::filesystem::permissions(device(), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_write);
        // setpriv changes the user and then executes setsid in the same process, so run.id() still
        // names the process that leads the group.
        words.insert(words.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "--"});
    } else {
        words.front() = "/usr/bin/setsid";
    }
    // The run archive goes where the user may write.
    ChildProcess run(words, {{"XDG_DATA_HOME", out.string()}});
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream file(csv);
            std::string text((std::istreambuf_iterator<char>(file)), {});
            // Five lines are the header, the start, the confirmed input and room for two samples,
            // so the kill comes in the middle of the sampling.
            return std::count(text.begin(), text.end(), '\n') >= 5;
        },
        milliseconds(10000)))
        << (run.collect(milliseconds(100)), run.err());
    // If the input had never gone on, finding it off after the kill would prove nothing.
    ASSERT_TRUE(HasRequest(Requests(), WriteRequest(2, 1))) << "the input was switched on";

    // A negative process id addresses the whole group. SIGKILL cannot be caught, so the run has no
    // chance to send its own off and what follows is the work of the guard.
    ASSERT_EQ(::kill(-run.id(), SIGKILL), 0) << "the run leads a process group of its own";
    const auto killedAt = std::chrono::steady_clock::now();
    EXPECT_FALSE(run.waitExit(milliseconds(2000))) << "the run died by the signal";
    // The state is read through a separate pelmora-ctl process, as the killed one can no longer
    // report anything.
    EXPECT_TRUE(WaitUntil([&] { return Ctl({"read", "--json"}).out.find("\"input\":\"off\"") !=
                                       std::string::npos; },
                          milliseconds(2000)));
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, milliseconds(2500));
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The guard outlives the run and writes to the error output it inherited, so the text
            // can arrive after the run is gone and has to be collected again on each poll.
            run.collect(milliseconds(50));
            return run.err().find("off guard: ") != std::string::npos;
        },
        milliseconds(3000)));
    EXPECT_NE(run.err().find("; the guard switched it off and unit 1 confirmed it\n"),
              std::string::npos)
        << run.err();
    // The guard also completes the record: its line follows whatever the killed run had written,
    // and the file must still parse as standard CSV.
    const auto events = Events(StandardCsvRows(csv));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "off guard: the run ended without its off; input off confirmed");
}

// Bool() supplies false and true, which become the test names AsIs and Unprivileged.
INSTANTIATE_TEST_SUITE_P(AsRootAndAsAnOrdinaryUser, DischargeGuardTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unprivileged" : "AsIs"; });

}  // namespace
}  // namespace pelmora::ctl::test
