// pelmora-ctl run against the virtual battery with an RC pair on a real pseudo-terminal: the
// resistance it measures, a loop's counts and capacity, the guards, a stop signal, and
// programs refused before anything is sent.
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "CtlFixture.h"
#include "support/NobodyCanRun.h"
#include "loadsim/Battery.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

// The battery of these tests: R0 40 mΩ, R1 20 mΩ, C1 250 F, so τ = 5 s.
const std::vector<std::string> kRcBattery{"--r0", "0.04", "--r1", "0.02", "--c1", "250"};
constexpr loadsim::BatteryRating kRating{.capacityAh = 2.0,
                                         .resistanceOhms = 0.04,
                                         .r1Ohms = 0.02,
                                         .c1Farads = 250};

const std::vector<std::uint8_t> kOffRequest = WriteRequest(2, 0);

const std::vector<std::string> kBdfHeader{"Test Time / s",
                                          "Voltage / V",
                                          "Current / A",
                                          "Unix Time / s",
                                          "Cycle Count / 1",
                                          "Step Count / 1",
                                          "Step Index / 1",
                                          "Discharging Capacity / Ah",
                                          "Discharging Energy / Wh",
                                          "Power / W",
                                          "Internal Resistance / Ohm",
                                          "Surface Temperature T1 / degC",
                                          "Surface Temperature T2 / degC",
                                          "event"};
constexpr std::size_t kCycle = 4, kStepCount = 5, kStepIndex = 6, kOhms = 10, kEvent = 13;

class ProgramTest : public CtlFixture {
  protected:
    std::string Program(const std::string& text, const std::string& name = "p.toml") {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }

    QJsonObject Summary() {
        QFile file(QString::fromStdString(Path("s.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    std::string InputState() {
        const CtlRun read = Ctl({"read", "--json"});
        EXPECT_EQ(read.status, 0) << read.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(read.out))
            .object()["input"]
            .toString()
            .toStdString();
    }

    // The last write is the off, and it is read back.
    void ExpectEndedOff() {
        const auto requests = Requests();
        const auto lastWrite = std::find_if(requests.rbegin(), requests.rend(),
                                            [](const auto& f) { return f.bytes[1] == 0x06; });
        ASSERT_NE(lastWrite, requests.rend());
        EXPECT_EQ(lastWrite->bytes, kOffRequest);
        EXPECT_EQ((lastWrite - 1)->bytes, ReadHoldingRequest(2, 1));
        EXPECT_EQ(InputState(), "off");
    }
};

class ResistanceAtCharge : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ResistanceAtCharge, IsWhatTheTwoCurrentMethodMustFind) {
    const int percent = GetParam();
    std::vector<std::string> load = kRcBattery;
    load.insert(load.end(), {"--state-of-charge", std::to_string(percent)});
    ASSERT_NO_FATAL_FAILURE(StartLoad(load));
    const std::string program = Program(R"([guards]
cutoff = 6
[[step]]
ir = { i1 = 1, i2 = 50, t1 = 4, t2 = 5 }
interval = 0.5
)");
    const CtlRun run = Ctl({"run", program, "--summary", Path("s.json")}, milliseconds(30000));
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonArray found = Summary()["internal_resistances"].toArray();
    ASSERT_EQ(found.size(), 1) << run.out;
    const double ohms = found[0].toObject()["ohms"].toDouble();
    const double expected = loadsim::TwoCurrentOhms(kRating, 1, 4, 50, 5);
    EXPECT_NEAR(ohms, expected, 0.05 * expected) << run.out;
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

INSTANTIATE_TEST_SUITE_P(Battery, ResistanceAtCharge, ::testing::Values(90, 50, 20),
                         [](const auto& info) { return std::to_string(info.param) + "Percent"; });

// At 20 times the speed: 30 s of the battery's rest is 1.5 s of the program's, the pulse's 10
// s and 2 s are 0.5 s and 0.1 s.
TEST_F(ProgramTest, ThreePassesOfDischargeRestAndPulseThenToTheCutoff) {
    std::vector<std::string> load = kRcBattery;
    load.insert(load.end(), {"--capacity", "2", "--speed", "20"});
    ASSERT_NO_FATAL_FAILURE(StartLoad(load));
    const std::string program = Program(R"(interval = 0.2
[guards]
cutoff = 9
cutoff_samples = 1
[battery]
capacity = 2
[[step]]
repeat = 3
  [[step.step]]
  cc = 20
  until = { charge = 0.2 }
  [[step.step]]
  rest = 1.5
  [[step.step]]
  ir = { i1 = 2, i2 = 40, t1 = 0.5, t2 = 0.1 }
  interval = 0.1
[[step]]
cc = 20
until = { voltage_below = 10.5 }
interval = 0.1
)");
    // The battery drains for a sample's time after it falls below the cutoff: 2 s of it at
    // 20 A, 0.6 % of what it holds, beside the 3 % allowed.
    const CtlRun run = Ctl({"run", program, "--csv", Path("run.csv"), "--summary", Path("s.json"),
                            "--plot", Path("run.png")},
                           milliseconds(50000));
    ASSERT_EQ(run.status, 0) << run.err;
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(rows[0], kBdfHeader);
    std::set<std::tuple<int, int, int>> steps;  // cycle, count, index of the samples
    int pulses = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!rows[i][kEvent].empty()) continue;
        steps.emplace(std::stoi(rows[i][kCycle]), std::stoi(rows[i][kStepCount]),
                      std::stoi(rows[i][kStepIndex]));
        if (!rows[i][kOhms].empty()) ++pulses;
    }
    const std::set<std::tuple<int, int, int>> expected{
        {1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {2, 4, 1}, {2, 5, 2},
        {2, 6, 3}, {3, 7, 1}, {3, 8, 2}, {3, 9, 3}, {3, 10, 4}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(pulses, 3);

    const QJsonObject summary = Summary();
    const QJsonArray ran = summary["steps"].toArray();
    std::vector<std::string> reasons;
    for (const auto& s : ran) {
        reasons.push_back(s.toObject()["end_reason"].toString().toStdString());
        if (reasons.back() == "time") {
            EXPECT_LT(s.toObject()["charge_Ah"].toDouble(), 0.001) << "a rest draws nothing";
        }
    }
    const std::vector<std::string> expectedReasons{"charge", "time",     "measured", "charge",
                                                   "time",   "measured", "charge",   "time",
                                                   "measured", "voltage_below"};
    EXPECT_EQ(reasons, expectedReasons) << run.out;
    const double held = loadsim::HeldAboveCutoff(kRating, 20, 10.5).ampHours;
    EXPECT_NEAR(summary["charge_Ah"].toDouble(), held, 0.03 * held) << run.out;
    const QJsonArray resistances = summary["internal_resistances"].toArray();
    ASSERT_EQ(resistances.size(), 3);
    // After a tenth, and then a little more each pass: the pulses draw too.
    const auto soc = [&](int i) {
        return resistances[i].toObject()["state_of_charge_percent"].toDouble();
    };
    EXPECT_NEAR(soc(0), 90, 1.5);
    EXPECT_LT(soc(1), soc(0) - 10);
    EXPECT_LT(soc(2), soc(1) - 10);
    EXPECT_GT(soc(2), 60);
    EXPECT_FALSE(QImage(QString::fromStdString(Path("run.png"))).isNull());
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

struct GuardCase {
    const char* name;
    const char* guard;    // the line under [guards]
    const char* steps;    // what runs
    const char* stopped;  // how the summary begins
    const char* endedStep;
    const char* capacity = "1";  // of the battery, Ah
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramGuard : public ProgramTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ProgramGuard, EndsTheProgramWithTheInputOff) {
    const GuardCase& g = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--capacity", g.capacity, "--speed", "100"}));
    const std::string program =
        Program(std::string("interval = 0.2\n[guards]\ncutoff = 10\n") + g.guard + "\n" + g.steps);
    const CtlRun run = Ctl({"run", program, "--summary", Path("s.json")}, milliseconds(30000));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(std::string("stopped: ") + g.stopped, 0), 0u) << run.out;
    const QJsonArray ran = Summary()["steps"].toArray();
    ASSERT_FALSE(ran.isEmpty());
    EXPECT_EQ(ran.last().toObject()["end_reason"].toString(), "guard");
    EXPECT_EQ(ran.last().toObject()["step"].toString().toStdString(), g.endedStep);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

const char* const kLongDischarge = "[[step]]\ncc = 5\nuntil = { time = 100 }\n";

INSTANTIATE_TEST_SUITE_P(
    Alone, ProgramGuard,
    ::testing::Values(
        GuardCase{"Cutoff", "", kLongDischarge, "voltage ", "cc 5.00 A", "0.1"},
        GuardCase{"Temperature", "max_temperature = 30",
                  "[[step]]\ncc = 40\nuntil = { time = 100 }\n", "temperature ", "cc 40.00 A",
                  "20"},
        GuardCase{"Time", "max_time = 1", kLongDischarge, "time ", "cc 5.00 A"},
        GuardCase{"Charge", "max_charge = 0.02", kLongDischarge, "capacity ", "cc 5.00 A"},
        GuardCase{"Energy", "max_energy = 0.2", kLongDischarge, "energy ", "cc 5.00 A"},
        GuardCase{"TimeDuringARest", "max_time = 1.5",
                  "[[step]]\ncc = 1\nuntil = { time = 0.5 }\n[[step]]\nrest = 100\n", "time ",
                  "rest"}),
    [](const auto& info) { return std::string(info.param.name); });

// The time guard's last sample is taken at the time, not an interval after it.
TEST_F(ProgramTest, TheTimeGuardSamplesAtItsTime) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string program =
        Program("interval = 0.7\n[guards]\ncutoff = 5\nmax_time = 1\n" +
                std::string(kLongDischarge));
    const CtlRun run = Ctl({"run", program, "--csv", Path("run.csv")}, milliseconds(30000));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("stopped: time ", 0), 0u) << run.out;
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    std::optional<double> last;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i][kEvent].empty()) last = std::stod(rows[i][0]);
    }
    ASSERT_TRUE(last);
    EXPECT_GE(*last, 1.0);
    EXPECT_LT(*last, 1.3);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

TEST_F(ProgramTest, SigtermDuringALoopSwitchesTheInputOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string program = Program(R"(interval = 0.2
[guards]
cutoff = 5
[[step]]
repeat = 100
  [[step.step]]
  cc = 2
  until = { time = 0.4 }
  [[step.step]]
  rest = 0.4
)");
    const auto ctl = StartCtl({"run", program, "--csv", Path("run.csv")});
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream csv(Path("run.csv"));
            std::string text((std::istreambuf_iterator<char>(csv)), {});
            return text.find("repeat: pass 2 ") != std::string::npos;
        },
        milliseconds(10000)))
        << ctl->err();
    ctl->signal(SIGTERM);
    ASSERT_EQ(ctl->waitExit(milliseconds(15000)), 7) << ctl->err();
    EXPECT_EQ(ctl->err(), "pelmora-ctl: interrupted by SIGTERM; the input is off\n");
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.back()[kEvent], "input off confirmed");
    EXPECT_NE(rows[rows.size() - 2][kEvent].find("ends: interrupted by SIGTERM"),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

TEST_F(ProgramTest, DischargeWritesTheBdfColumnsWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--capacity", "0.05", "--speed", "100"}));
    const CtlRun run = Ctl({"discharge", "--current", "1", "--cutoff", "11", "--interval", "0.2",
                            "--csv", Path("run.csv"), "--csv-format", "bdf"},
                           milliseconds(30000));
    ASSERT_EQ(run.status, 0) << run.err;
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_GT(rows.size(), 5u);
    EXPECT_EQ(rows[0], kBdfHeader);
    double drawn = 0;
    int samples = 0, negative = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!rows[i][kEvent].empty()) continue;
        ++samples;
        EXPECT_EQ(rows[i][kStepCount], "1");
        EXPECT_EQ(rows[i][1].empty(), false) << "a voltage";
        EXPECT_LE(std::stod(rows[i][2]), 0) << "discharging: a negative current";
        if (std::stod(rows[i][2]) < 0) ++negative;
        const double now = std::stod(rows[i][7]);
        EXPECT_GE(now, drawn);
        drawn = now;
    }
    EXPECT_GT(samples, 3);
    EXPECT_GE(negative, samples - 3) << "only the empty battery's last samples draw nothing";
    const double held = loadsim::HeldAboveCutoff({.capacityAh = 0.05}, 1.0, 11.0).ampHours;
    EXPECT_NEAR(drawn, held, 0.1 * held);
    EXPECT_EQ(rows.back()[kEvent], "input off confirmed");
    EXPECT_EQ(Ctl({"discharge", "--current", "1", "--cutoff", "11", "--csv-format", "xml"}).status,
              2);
}

TEST_F(ProgramTest, AStartRefusedBeforeTheInputWriteSwitchesNothingOn) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--reject-writes", "3"}));
    const std::string program =
        Program("[guards]\ncutoff = 5\n[[step]]\ncc = 1\nuntil = { time = 5 }\n");
    const CtlRun run = Ctl({"run", program, "--csv", Path("run.csv")}, milliseconds(30000));
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("; nothing was switched on\n"), std::string::npos) << run.err;
    for (const auto& r : Requests()) EXPECT_NE(r.bytes, WriteRequest(2, 1)) << "input write sent";
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.back()[kEvent], "nothing was switched on");
}

class ProgramKilled : public ProgramTest, public ::testing::WithParamInterface<bool> {};

// SIGKILL of the program's whole process group cannot reach the off guard, which switches
// the input off, also for an ordinary user.
TEST_P(ProgramKilled, TheOffGuardSwitchesTheInputOff) {
    const bool unprivileged = GetParam();
    if (unprivileged && ::geteuid() != 0) GTEST_SKIP() << "this test runs as an ordinary user";
    if (const auto why = unprivileged ? pelmora::test::NobodyCannotRun(PELMORA_CTL) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::filesystem::path out = home.path() / "out";
    std::filesystem::create_directory(out);
    const std::string program = (out / "p.toml").string();
    std::ofstream(program) << "interval = 0.2\n[guards]\ncutoff = 5\n[[step]]\ncc = 2\n"
                              "until = { time = 100 }\n";
    const std::string csv = (out / "run.csv").string();
    std::vector<std::string> words{"/usr/bin/setsid", PELMORA_CTL, "run", program,
                                   "--csv",           csv,         "--device", device()};
    if (unprivileged) {
        namespace fs = std::filesystem;
        fs::permissions(home.path(), fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(out, fs::perms::all);
        fs::permissions(program, fs::perms::others_read, fs::perm_options::add);
        fs::permissions(device(), fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::others_read | fs::perms::others_write);
        words.insert(words.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "--"});
    }
    ChildProcess run(words, {});
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream file(csv);
            std::string text((std::istreambuf_iterator<char>(file)), {});
            return std::count(text.begin(), text.end(), '\n') >= 6;
        },
        milliseconds(10000)))
        << (run.collect(milliseconds(100)), run.err());
    ASSERT_EQ(::kill(-run.id(), SIGKILL), 0) << "the run leads a process group of its own";
    EXPECT_FALSE(run.waitExit(milliseconds(2000))) << "the run died by the signal";
    // The port is the guard's until it has confirmed the off: a read fails until then.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Ctl({"read", "--json"}).out.find("\"input\":\"off\"") != std::string::npos;
        },
        milliseconds(3000)));
    EXPECT_TRUE(WaitUntil(
        [&] {
            run.collect(milliseconds(50));
            return run.err().find("; the guard switched it off and unit 1 confirmed it\n") !=
                   std::string::npos;
        },
        milliseconds(3000)))
        << run.err();
    const CsvRows rows = StandardCsvRows(csv);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], kBdfHeader) << "the guard adds no row of other columns";
    for (const auto& row : rows) EXPECT_EQ(row.size(), kBdfHeader.size());
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsAnOrdinaryUser, ProgramKilled, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unprivileged" : "AsIs"; });

TEST_F(ProgramTest, InvalidProgramsAreRefusedWithTheirPlaceAndNothingSent) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string guards = "[guards]\ncutoff = 10.5\n";
    const struct {
        std::string text;
        const char* place;
    } programs[] = {
        {guards + "[[step]]\ncc = 1\nuntil = { time = 5 }\nspeed = 2\n", ":6:1: "},
        {guards + "[[step]]\ncc = 60\nuntil = { time = 5 }\n", ":4:6: "},
        {guards + "[[step]]\ncv = 61\nuntil = { time = 5 }\n", ":4:6: "},
        {guards + "[[step]]\ncr = 10\n", ":3:1: "},
        {guards + "[[step]]\nrepeat = true\n[[step.step]]\nrest = 1\n", ":4:10: "},
        {guards + "[[step]]\ncc = 0.125\nuntil = { time = 5 }\n", ":4:6: "},
        {guards + "[[step]]\ncw = 10\nuntil = { energy = 0 }\n", ":5:20: "},
        {guards + "[[step]]\nrest = 1\ninterval = 0.01\n", ":5:12: "},
        {guards + "[[step]]\nir = { i1 = 5 }\n", ":4:6: "},
        {"[guards]\ncutoff = 61\n[[step]]\nrest = 1\n", ":2:10: "},
        {guards + "[[step]]\ncc = 1\nuntil = { time = 5 }\n[[step]\n", ":6:8: "},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.text);
        const std::string path = Program(p.text, "bad.toml");
        const CtlRun run = Ctl({"run", path});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("pelmora-ctl: " + path + p.place, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_TRUE(Requests().empty()) << "a refused program sends nothing";
}

}  // namespace
}  // namespace pelmora::ctl::test
