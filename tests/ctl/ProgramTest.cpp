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
#include "programs/EndCheck.h"
#include "records/NumberText.h"
#include "support/NobodyCanRun.h"
#include "loadsim/Battery.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

// The battery of these tests: R0 40 mΩ, R1 20 mΩ, C1 250 F, so τ = 5 s.
const std::vector<std::string> kRcBattery{"--r0", "0.04", "--r1", "0.02", "--c1", "250"};
// The same battery as kRcBattery, in the form the model functions take. Expected values are
// computed from this and the running load is set up from those words, so a change to one needs the
// same change in the other. The capacity has no counterpart in kRcBattery: a test that relies on
// it has to pass "--capacity 2" itself.
constexpr loadsim::BatteryRating kRating{.capacityAh = 2.0,
                                         .resistanceOhms = 0.04,
                                         .r1Ohms = 0.02,
                                         .c1Farads = 250};

// Register 2 switches the input, and value 0 is off; the trace's requests are compared with these
// bytes whole.
const std::vector<std::uint8_t> kOffRequest = WriteRequest(2, 0);

// Tests compare the header row with this list as a whole, so the order counts as much as the
// names. The column numbers below, and the bare 0, 1, 2 and 7 used in the tests, are positions in
// it.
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
                                          "Internal Resistance / Ohm"};
// Positions in kBdfHeader, counted from 0: the cycle count, the step count and the internal
// resistance.
constexpr std::size_t kCycle = 4, kStepCount = 5, kOhms = 10;

// Holds what the program tests share: writing a program file, reading back the JSON and CSV a run
// leaves, and checking from the load's trace that the input ended off.
class ProgramTest : public CtlFixture {
  protected:
    // Writes the text under the test's own directory and returns the path to hand to the program.
    // The stream is a temporary, so the file is closed, and its text written out, before the
    // return. A second call with the same name replaces the first program.
    std::string Program(const std::string& text, const std::string& name = "p.toml") {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }

    // Reads any JSON object file, the table's metadata as well as the summary. A missing or
    // unreadable file fails the test without stopping it and yields an empty object, on which
    // later lookups give their default values.
    QJsonObject Summary(const std::string& name = "s.json") {
        QFile file(QString::fromStdString(Path(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The table read back by pandas and held to the schema, with its metadata.
    void ExpectBdfTable(const std::string& csv, bool discharging) {
        // The script's exit status is the verdict and its error output becomes the failure
        // message. The extra word is passed only for tables that are expected to hold a discharge.
        std::vector<std::string> words{"/usr/bin/python3", PELMORA_BDF_CHECK, csv};
        if (discharging) words.emplace_back("discharging");
        ChildProcess check(words, {});
        EXPECT_EQ(check.waitExit(milliseconds(20000)), 0) << check.err();
    }

    // Gives the texts of the metadata's events in file order, so that a test can look at the last
    // of them for how the run ended.
    std::vector<std::string> MetadataEvents(const std::string& name) {
        std::vector<std::string> texts;
        for (const auto& e : Summary(name)["events"].toArray()) {
            texts.push_back(e.toObject()["text"].toString().toStdString());
        }
        return texts;
    }

    // Asks the load through a run of pelmora-ctl of its own, so it needs the serial device to be
    // free and adds requests to the load's trace.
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
        // The requests are copied before InputState runs, whose own read would otherwise stand
        // among them.
        const auto requests = Requests();
        // Searching from the back finds the newest request with function code 0x06, the
        // single-register write; reads after it are passed over.
        const auto lastWrite = std::find_if(requests.rbegin(), requests.rend(),
                                            [](const auto& f) { return f.bytes[1] == 0x06; });
        ASSERT_NE(lastWrite, requests.rend());
        EXPECT_EQ(lastWrite->bytes, kOffRequest);
        // The iterator runs backwards, so one step back from the write is the request sent just
        // after it: the read of register 2 that confirms the off.
        EXPECT_EQ((lastWrite - 1)->bytes, ReadHoldingRequest(2, 1));
        EXPECT_EQ(InputState(), "off");
    }
};

// The parameter is the battery's state of charge in percent.
class ResistanceAtCharge : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ResistanceAtCharge, IsWhatTheTwoCurrentMethodMustFind) {
    const int percent = GetParam();
    // A copy, since the shared words are constant and this test adds the state of charge to them.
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
    // The arguments go current then time, for each of the two pulses: 1 A for 4 s, then 50 A for 5
    // s, as in the program above. The state of charge is not among them, so the same resistance is
    // expected at 90, 50 and 20 percent.
    const double expected = loadsim::TwoCurrentOhms(kRating, 1, 4, 50, 5);
    EXPECT_NEAR(ohms, expected, 0.05 * expected) << run.out;
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

// The suffix turns the parameter into a readable test name, such as 90Percent; names must be
// unique within the suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Battery, ResistanceAtCharge, ::testing::Values(90, 50, 20),
                         [](const auto& info) { return std::to_string(info.param) + "Percent"; });

// One pair of pulse currents and how often it is repeated. The times are pasted into the program
// as they stand, so they must be complete TOML entries for t1 and t2.
struct CellPulses {
    const char* name;
    double i1, i2;
    const char* times;
    int pulses;
    bool resolvable;  // the current step is worth enough voltage steps to be always measured
};

// GoogleTest finds this by the argument's namespace and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const CellPulses& c, std::ostream* os) {
    *os << c.name;
}

class CellResistance : public ProgramTest, public ::testing::WithParamInterface<CellPulses> {};

// One Li-ion cell of R0 44 mΩ and the meter's noise (seeded): at the standard's 0.2 C and 1 C the
// 0.1 V step is worth 50 mΩ, so a value is either within its uncertainty of the cell's or
// below resolution, and never 0.0 mΩ; at 1 A and 20 A always measured, within its uncertainty
// stated, and that under a fifth of the value. (The uncertainty is two standard ones; a
// tighter bound on the value than that held only while the seeded noise met the same readings,
// and a busy machine, giving a pulse fewer readings, widens it honestly.)
TEST_P(CellResistance, IsWithinItsUncertaintyOrBelowResolution) {
    // The load's open-circuit behaviour is that of a single cell here, so the cutoff of 2.5 V in
    // the program below is a cell's and not that of the 12 V-like battery of the other tests.
    const CellPulses& c = GetParam();
    // Half full, where the open-circuit voltage hardly falls over a pulse's charge.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--chemistry", "li-ion", "--r0", "0.044", "--noise", "1",
                                       "--state-of-charge", "50"}));
    // Builds one loop around one pulse step. The first case, for instance, repeats five times a
    // step with i1 = 0.5, i2 = 2.5, t1 = 2 and t2 = 1.5. The capacity of 2.5 Ah is what makes
    // those currents 0.2 C and 1 C.
    const std::string program = Program("[guards]\ncutoff = 2.5\n[battery]\ncapacity = 2.5\n"
                                        "[[step]]\nrepeat = " + std::to_string(c.pulses) +
                                        "\n  [[step.step]]\n  ir = { i1 = " + ShortText(c.i1) +
                                        ", i2 = " + ShortText(c.i2) + ", " + c.times +
                                        " }\n  interval = 0.1\n");
    const CtlRun run = Ctl({"run", program, "--summary", Path("s.json"), "--csv", Path("c.csv")},
                           milliseconds(40000));
    ASSERT_EQ(run.status, 0) << run.err;
    // The space in front matters: without it a sound value such as 40.0 mΩ would match too.
    EXPECT_EQ(run.out.find(" 0.0 mΩ"), std::string::npos) << run.out;
    const QJsonArray found = Summary()["internal_resistances"].toArray();
    // Each pulse must leave an entry, including one that could not be resolved; such an entry has
    // a null for its ohms and a bound in place of the value.
    ASSERT_EQ(found.size(), c.pulses) << run.out;
    int measured = 0;
    for (const auto& item : found) {
        const QJsonObject r = item.toObject();
        const double uncertainty = r["uncertainty_ohms"].toDouble();
        EXPECT_GT(uncertainty, 0);
        // Allowed only for the small current step. There 0.1 V over the 2 A between the currents
        // is 50 mΩ, above the cell's 44, so a stated bound must lie above the cell's resistance to
        // be true.
        if (r["ohms"].isNull()) {
            EXPECT_FALSE(c.resolvable) << run.out;
            EXPECT_GT(r["below_resolution_ohms"].toDouble(), 0.044) << "a bound the cell is under";
            continue;
        }
        ++measured;
        const double ohms = r["ohms"].toDouble();
        // The tolerance is the uncertainty the result itself states, so this checks the value and
        // its stated uncertainty against each other. The next check keeps a vast uncertainty from
        // passing: it must be smaller than the value.
        EXPECT_NEAR(ohms, 0.044, uncertainty) << run.out;
        EXPECT_LT(uncertainty, ohms);
        // From 1 A to 20 A a voltage step of 0.1 V is worth 0.1 / 19, about 5.3 mΩ, which leaves
        // room under the limit of 0.2 · 44 = 8.8 mΩ.
        if (c.resolvable) {
            EXPECT_LT(uncertainty, 0.2 * 0.044) << "a resolvable step gives a figure worth having";
        }
    }
    if (c.resolvable) {
        EXPECT_EQ(measured, c.pulses);
    }
    // Below resolution leaves the BDF's column empty, a value stands on its row.
    int rowsWithOhms = 0;
    // The loop takes in the header row, whose cell is not empty either, hence the one subtracted
    // below.
    for (const auto& row : StandardCsvRows(Path("c.csv"))) rowsWithOhms += !row[kOhms].empty();
    EXPECT_EQ(rowsWithOhms - 1, measured) << "the header names the column";
}

// The first case may find some pulses below resolution, the second must measure both of its
// pulses.
INSTANTIATE_TEST_SUITE_P(
    LiIon, CellResistance,
    ::testing::Values(CellPulses{"AtTheStandardsCurrents", 0.5, 2.5, "t1 = 2, t2 = 1.5", 5, false},
                      CellPulses{"AtOneAndTwentyAmperes", 1, 20, "t1 = 6, t2 = 3", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// At 20 times the speed: 30 s of the battery's rest is 1.5 s of the program's, the pulse's 10
// s and 2 s are 0.5 s and 0.1 s.
TEST_F(ProgramTest, ThreePassesOfDischargeRestAndPulseThenToTheCutoff) {
    // The capacity here must equal that of kRating, from which the charge expected at the end is
    // computed.
    std::vector<std::string> load = kRcBattery;
    load.insert(load.end(), {"--capacity", "2", "--speed", "20"});
    ASSERT_NO_FATAL_FAILURE(StartLoad(load));
    // The first step of each pass draws 0.2 Ah, a tenth of the battery. At 20 A that is 36 s of
    // the battery's time, 1.8 s of the program's. The last step stands outside the loop and ends
    // on the voltage at 10.5 V, above the guard's 9 V, so the program completes and no guard stops
    // it.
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
    ExpectBdfTable(Path("run.csv"), true);
    // A set, since a step has many samples: what is left is which pairs of cycle and step
    // occurred.
    std::set<std::pair<int, int>> steps;  // cycle and step count of the samples
    int pulses = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        steps.emplace(std::stoi(rows[i][kCycle]), std::stoi(rows[i][kStepCount]));
        // A pulse's resistance stands on one row only, so the rows that hold one count the pulses.
        if (!rows[i][kOhms].empty()) ++pulses;
    }
    // The step count goes on through the passes and does not start again, three steps to a pass.
    // The tenth step, after the loop, stays in the third cycle.
    const std::set<std::pair<int, int>> expected{{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5},
                                                 {2, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(pulses, 3);
    const QJsonObject meta = Summary("run.bdf.json");
    // The metadata must carry the program's text exactly as it is in the file, byte for byte.
    EXPECT_EQ(meta["program"].toObject()["text"].toString().toStdString(),
              std::string(std::istreambuf_iterator<char>(std::ifstream(program).rdbuf()), {}));
    // Three passes of three steps and the final discharge.
    EXPECT_EQ(meta["steps"].toArray().size(), 10);
    EXPECT_EQ(meta["rated_capacity_Ah"].toDouble(), 2);
    EXPECT_EQ(meta["load"].toObject()["calibration"].toArray().size(), 4);
    // The default of -1 makes a missing key fail; with the usual default of 0 it would look like
    // success.
    EXPECT_EQ(meta["exit_status"].toInt(-1), 0);

    const QJsonObject summary = Summary();
    const QJsonArray ran = summary["steps"].toArray();
    std::vector<std::string> reasons;
    for (const auto& s : ran) {
        reasons.push_back(s.toObject()["end_reason"].toString().toStdString());
        // Only the rests of this program end by time, so the reason is enough to pick them out.
        if (reasons.back() == "time") {
            EXPECT_LT(s.toObject()["charge_Ah"].toDouble(), 0.001) << "a rest draws nothing";
        }
    }
    const std::vector<std::string> expectedReasons{"charge", "time",     "measured", "charge",
                                                   "time",   "measured", "charge",   "time",
                                                   "measured", "voltage_below"};
    EXPECT_EQ(reasons, expectedReasons) << run.out;
    // The model's charge for a steady 20 A down to 10.5 V, from a full battery. The summary's
    // total covers the whole program, so the charge drawn in the loop and by the pulses counts
    // towards it.
    const double held = loadsim::HeldAboveCutoff(kRating, 20, 10.5).ampHours;
    EXPECT_NEAR(summary["charge_Ah"].toDouble(), held, 0.03 * held) << run.out;
    // Column 7 is the discharged capacity. Both sides are compared as text with four decimals, so
    // the table and the summary must agree to the last digit shown.
    EXPECT_EQ(rows.back()[7], FixedText(summary["charge_Ah"].toDouble(), 4))
        << "the last row holds the summary's total";
    const QJsonArray resistances = summary["internal_resistances"].toArray();
    ASSERT_EQ(resistances.size(), 3);
    // After a tenth, and then a little more each pass: the pulses draw too.
    const auto soc = [&](int i) {
        return resistances[i].toObject()["state_of_charge_percent"].toDouble();
    };
    // The first pulse comes after 0.2 of 2 Ah, at 90 percent. A pulse draws 2 A for 10 s and 40 A
    // for 2 s of the battery's time, 100 As or about 1.4 percent, so each later pass lies about
    // 11.4 points lower: near 79, then near 67. That is why the drops must exceed 10 and the last
    // stay above 60.
    EXPECT_NEAR(soc(0), 90, 1.5);
    EXPECT_LT(soc(1), soc(0) - 10);
    EXPECT_LT(soc(2), soc(1) - 10);
    EXPECT_GT(soc(2), 60);
    // The plot is only required to load as an image; its contents are not looked at.
    EXPECT_FALSE(QImage(QString::fromStdString(Path("run.png"))).isNull());
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

// Three outer passes of two inner ones: three cycles in the table, and the table as the
// schema has it.
TEST_F(ProgramTest, ANestedLoopCountsTheOuterPassesAsCycles) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--speed", "20"}));
    // One outer pass is two discharges from the inner loop and one rest, so three steps, and three
    // passes make nine.
    const std::string program = Program(R"(interval = 0.2
[guards]
cutoff = 5
[[step]]
repeat = 3
  [[step.step]]
  repeat = 2
    [[step.step.step]]
    cc = 2
    until = { time = 0.4 }
  [[step.step]]
  rest = 0.4
)");
    const CtlRun run = Ctl({"run", program, "--csv", Path("nested.bdf.csv")}, milliseconds(30000));
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectBdfTable(Path("nested.bdf.csv"), true);
    std::map<int, int> cycleOfStep;
    const CsvRows rows = StandardCsvRows(Path("nested.bdf.csv"));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Rows of the same step overwrite each other, so the map keeps the cycle of each step's
        // last row.
        cycleOfStep[std::stoi(rows[i][kStepCount])] = std::stoi(rows[i][kCycle]);
    }
    // Steps 1 to 3 share cycle 1 although the inner loop has gone round twice: its passes raise
    // the step count and leave the cycle alone.
    const std::map<int, int> expected{{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2},
                                      {6, 2}, {7, 3}, {8, 3}, {9, 3}};
    EXPECT_EQ(cycleOfStep, expected);
    // A table already named .bdf.csv gets its metadata as nested.bdf.json, while run.csv in the
    // other tests gets run.bdf.json.
    EXPECT_EQ(Summary("nested.bdf.json")["steps"].toArray().size(), 9);
}

// A rest until the voltage has settled ends when the battery's relaxation says: R1 0.1 Ω and
// C1 30 F relax with τ = 3 s from the 20 A step's 2 V; the rate falls below 0.1 V/s at
// τ·ln(P0 / (τ·0.1 V/s)), judged by the line through the last 2 s.
TEST_F(ProgramTest, ARestUntilTheVoltageSettlesEndsWithTheRelaxation) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--r0", "0.02", "--r1", "0.1", "--c1", "30"}));
    const std::string program = Program(R"(interval = 0.2
[guards]
cutoff = 5
cutoff_samples = 1
[[step]]
cc = 20
until = { time = "10 s" }
[[step]]
rest = "1 min"
until = { voltage_rate_below = "100 mV/s" }
)");
    const CtlRun run = Ctl({"run", program, "--summary", Path("s.json")}, milliseconds(40000));
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonArray steps = Summary()["steps"].toArray();
    ASSERT_EQ(steps.size(), 2);
    const QJsonObject rest = steps[1].toObject();
    // The step could also end at its limit of 1 min; the reason shows that the settling ended it.
    EXPECT_EQ(rest["end_reason"].toString(), "voltage_rate_below") << run.out;
    // After 10 s the RC pair has reached 2 V · (1 − e^(−10/3)), about 1.93 V, not the full 2 V.
    // From there the rate falls to 0.1 V/s after 3 · ln(1.93 / 0.3), about 5.6 s.
    const double tau = 3, settled = 20 * 0.1 * (1 - std::exp(-10 / tau));
    const double model = tau * std::log(settled / (tau * 0.1));
    const double took = rest["end_s"].toDouble() - rest["start_s"].toDouble();
    EXPECT_GT(took, model - 0.5) << run.out;
    // The slope of a line through a window tells the rate at about the window's middle, so the
    // step is seen to settle half a window late. With the 2 s window that is 1 s, and with the 1.5
    // s for sampling the rest may take up to about 8.1 s.
    EXPECT_LT(took, model + RateWindowSeconds(0.1) / 2 + 1.5) << run.out;
}

// A current profile from a file beside the program, followed point by point on the wire, and
// the step ends at its last point's time.
TEST_F(ProgramTest, ACurrentProfileIsFollowedPointByPoint) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // The program names this file without a directory, so it has to lie in the same directory as
    // the program, where Path puts both.
    std::ofstream(Path("pulses.csv")) << "time,value\n0,1\n0.6,3\n1.2,2\n1.8,0\n";
    const std::string program = Program(R"(interval = 0.2
[guards]
cutoff = 5
[[step]]
profile = { file = "pulses.csv", of = "current" }
[[step]]
rest = 0.4
)");
    const CtlRun run = Ctl({"run", program, "--summary", Path("s.json")}, milliseconds(30000));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::uint16_t> setValues;
    std::vector<double> at;
    for (const auto& r : Requests()) {
        // Writes of register 4, the set value, are the profile's points; the switching of the
        // input goes to register 2 and is left out.
        if (r.bytes[1] == 0x06 && r.bytes[3] == 4) {
            // The value comes high byte first, in hundredths of an ampere: bytes 1 and 44 make
            // 300, which is 3 A.
            setValues.push_back(static_cast<std::uint16_t>(r.bytes[4] << 8 | r.bytes[5]));
            at.push_back(r.timeMs / 1000);
        }
    }
    // The last point, 0 at 1.8 s, sends no set value; its time marks the step's end, as the checks
    // on the summary below expect.
    EXPECT_EQ(setValues, (std::vector<std::uint16_t>{100, 300, 200})) << "1 A, 3 A, 2 A in turn";
    // Stops the test here if a point is missing, since the intervals below index all three times.
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[1] - at[0], 0.6, 0.25);
    EXPECT_NEAR(at[2] - at[1], 0.6, 0.25);
    const QJsonArray steps = Summary()["steps"].toArray();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].toObject()["end_reason"].toString(), "profile");
    EXPECT_NEAR(steps[0].toObject()["end_s"].toDouble(), 1.8, 0.25);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

// One guard and the program that must run into it. The texts are matched against the output, and
// the step name against the summary's last step.
struct GuardCase {
    const char* name;
    const char* guard;    // the line under [guards]
    const char* key;      // the guard's name in the summary and on stderr
    const char* steps;    // what runs
    const char* stopped;  // how its text begins
    const char* endedStep;
    const char* capacity = "1";  // of the battery, Ah
};

// Names the case in failure messages in place of the struct's bytes.
void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramGuard : public ProgramTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ProgramGuard, EndsTheProgramWithTheInputOff) {
    const GuardCase& g = GetParam();
    // At 100 times the speed the battery empties within seconds. The default 1 Ah lasts 720 s at 5
    // A, 7.2 s of the program, so the time, charge and energy guards are reached well before the
    // battery is empty.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--capacity", g.capacity, "--speed", "100"}));
    // The cutoff of 10 V is in every program, and a case adds its own guard under it. For the
    // cutoff's own case that line is empty.
    const std::string program =
        Program(std::string("interval = 0.2\n[guards]\ncutoff = 10\n") + g.guard + "\n" + g.steps);
    const CtlRun run = Ctl({"run", program, "--summary", Path("s.json")}, milliseconds(30000));
    ASSERT_EQ(run.status, 10) << "a guard's stop is no completed program: " << run.err;
    // For the time guard, for instance, the text begins "guard max_time: time ". It must open the
    // result on stdout and follow the unit's number on stderr.
    const std::string stopped = std::string("guard ") + g.key + ": " + g.stopped;
    EXPECT_EQ(run.out.rfind("stopped: " + stopped, 0), 0u) << run.out;
    EXPECT_NE(run.err.find(": unit 1: " + stopped), std::string::npos) << run.err;
    // The word guard is put in front once; these two checks catch it being added a second time on
    // the way to either stream.
    EXPECT_EQ(run.err.find("guard: guard"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("guard: guard"), std::string::npos) << run.out;
    EXPECT_EQ(Summary()["exit_status"].toInt(), 10);
    const QJsonArray ran = Summary()["steps"].toArray();
    ASSERT_FALSE(ran.isEmpty());
    EXPECT_EQ(ran.last().toObject()["end_reason"].toString(), "guard");
    // The guard must have ended the step that was running, which for the guard met during a rest
    // is the second step.
    EXPECT_EQ(ran.last().toObject()["step"].toString().toStdString(), g.endedStep);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

// The 100 s are far longer than any guard here takes, so the step cannot end by its own time
// first.
const char* const kLongDischarge = "[[step]]\ncc = 5\nuntil = { time = 100 }\n";

// The temperature case has 20 Ah, so that 40 A can flow for 1800 s of the battery's time, 18 s of
// the program's, before it is empty. The cutoff case has only 0.1 Ah, to bring the voltage down
// soon.
INSTANTIATE_TEST_SUITE_P(
    Alone, ProgramGuard,
    ::testing::Values(
        GuardCase{"Cutoff", "", "cutoff", kLongDischarge, "voltage ", "cc 5.00 A", "0.1"},
        GuardCase{"Temperature", "max_load_temperature = 30", "max_load_temperature",
                  "[[step]]\ncc = 40\nuntil = { time = 100 }\n", "load temperature ", "cc 40.00 A",
                  "20"},
        GuardCase{"Time", "max_time = 1", "max_time", kLongDischarge, "time ", "cc 5.00 A"},
        GuardCase{"Charge", "max_charge = 0.02", "max_charge", kLongDischarge, "capacity ",
                  "cc 5.00 A"},
        GuardCase{"Energy", "max_energy = 0.2", "max_energy", kLongDischarge, "energy ",
                  "cc 5.00 A"},
        GuardCase{"TimeDuringARest", "max_time = 1.5", "max_time",
                  "[[step]]\ncc = 1\nuntil = { time = 0.5 }\n[[step]]\nrest = 100\n", "time ",
                  "rest"}),
    [](const auto& info) { return std::string(info.param.name); });

// The time guard's last sample is taken at the time, not an interval after it.
TEST_F(ProgramTest, TheTimeGuardSamplesAtItsTime) {
    // With an interval of 0.7 s the regular samples would fall at 0.7 s and 1.4 s, either side of
    // the guard's 1 s. A last sample between 1.0 and 1.3 s must therefore have been taken for the
    // guard.
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string program =
        Program("interval = 0.7\n[guards]\ncutoff = 5\nmax_time = 1\n" +
                std::string(kLongDischarge));
    const CtlRun run = Ctl({"run", program, "--csv", Path("run.csv")}, milliseconds(30000));
    ASSERT_EQ(run.status, 10) << run.err;
    EXPECT_EQ(run.out.rfind("stopped: guard max_time: time ", 0), 0u) << run.out;
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_GE(rows.size(), 3u);
    // The row before the end's own is the last sample.
    const double last = std::stod(rows[rows.size() - 2][0]);
    EXPECT_GE(last, 1.0);
    EXPECT_LT(last, 1.3);
    EXPECT_GE(std::stod(rows.back()[0]), last);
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
    // Started without waiting for its end, so that the signal can be sent while the loop runs.
    const auto ctl = StartCtl({"run", program, "--csv", Path("run.csv")});
    // The second pass begins with the third step.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream csv(Path("run.csv"));
            std::string text((std::istreambuf_iterator<char>(csv)), {});
            // The cycle and the step count are neighbouring columns, so this text is a row of
            // cycle 2 and step 3.
            return text.find(",2,3,") != std::string::npos;
        },
        milliseconds(10000)))
        << ctl->err();
    ctl->signal(SIGTERM);
    ASSERT_EQ(ctl->waitExit(milliseconds(15000)), 7) << ctl->err();
    // The whole of stderr is compared: any further message fails the test.
    EXPECT_EQ(ctl->err(), "pelmora-ctl: interrupted by SIGTERM; the input is off\n");
    ExpectBdfTable(Path("run.csv"), true);
    const auto events = MetadataEvents("run.bdf.json");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.back(), "input off confirmed");
    // The reason for the end is recorded before the switching off is confirmed, so it is the last
    // event but one. The size check above keeps that index within the list.
    EXPECT_NE(events[events.size() - 2].find("ends: interrupted by SIGTERM"), std::string::npos);
    EXPECT_EQ(Summary("run.bdf.json")["exit_status"].toInt(), 7);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedOff());
}

TEST_F(ProgramTest, DischargeWritesTheBdfColumnsWhenAsked) {
    // The 0.05 Ah last 180 s at 1 A, 1.8 s at this speed, enough for several samples at 0.2 s.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--capacity", "0.05", "--speed", "100"}));
    const CtlRun run = Ctl({"discharge", "--current", "1", "--cutoff", "11", "--interval", "0.2",
                            "--csv", Path("run.csv"), "--csv-format", "bdf"},
                           milliseconds(30000));
    ASSERT_EQ(run.status, 0) << run.err;
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    ASSERT_GT(rows.size(), 5u);
    EXPECT_EQ(rows[0], kBdfHeader);
    ExpectBdfTable(Path("run.csv"), true);
    double drawn = 0;
    int samples = 0, negative = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ++samples;
        // A plain discharge is written as a program of one step.
        EXPECT_EQ(rows[i][kStepCount], "1");
        EXPECT_EQ(rows[i][1].empty(), false) << "a voltage";
        EXPECT_LE(std::stod(rows[i][2]), 0) << "discharging: a negative current";
        if (std::stod(rows[i][2]) < 0) ++negative;
        // The discharged capacity is a running total: it may stand still from row to row but never
        // fall.
        const double now = std::stod(rows[i][7]);
        EXPECT_GE(now, drawn);
        drawn = now;
    }
    EXPECT_GT(samples, 3);
    EXPECT_GE(negative, samples - 4)
        << "only the empty battery's last samples draw nothing, and the end's row after the off";
    // Only the capacity is given, so the model's other figures are its defaults, to match a load
    // started without words for them.
    const double held = loadsim::HeldAboveCutoff({.capacityAh = 0.05}, 1.0, 11.0).ampHours;
    EXPECT_NEAR(drawn, held, 0.1 * held);
    EXPECT_EQ(MetadataEvents("run.bdf.json").back(), "input off confirmed");
    EXPECT_EQ(Summary("run.bdf.json")["plan"].toString(), "cc 1.00 A to 11.0 V");
    // An unknown format is a usage error.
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
    // Only the write that switches the input on is forbidden; other requests may have been sent
    // before the refusal.
    for (const auto& r : Requests()) EXPECT_NE(r.bytes, WriteRequest(2, 1)) << "input write sent";
    const CsvRows rows = StandardCsvRows(Path("run.csv"));
    // The table is still created, with its header alone.
    EXPECT_EQ(rows, CsvRows{kBdfHeader}) << "no data point: nothing was measured";
    EXPECT_EQ(MetadataEvents("run.bdf.json").back(), "nothing was switched on");
}

class ProgramKilled : public ProgramTest, public ::testing::WithParamInterface<bool> {};

// SIGKILL of the program's whole process group cannot reach the off guard, which switches
// the input off, also for an ordinary user.
TEST_P(ProgramKilled, TheOffGuardSwitchesTheInputOff) {
    // The parameter chooses between running as the test's own user and running as an ordinary one,
    // which only root can arrange.
    const bool unprivileged = GetParam();
    if (unprivileged && ::geteuid() != 0) GTEST_SKIP() << "this test runs as an ordinary user";
    // The check for the other user is made only when it is needed; the reason it returns is shown
    // with the skipped test.
    if (const auto why = unprivileged ? pelmora::test::NobodyCannotRun(PELMORA_CTL) : std::nullopt) {
        GTEST_SKIP() << *why;
    }
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // A directory of its own for the program, the table and the archive, so that it can be opened
    // to the other user without opening the rest.
    const std::filesystem::path out = home.path() / "out";
    std::filesystem::create_directory(out);
    const std::string program = (out / "p.toml").string();
    std::ofstream(program) << "interval = 0.2\n[guards]\ncutoff = 5\n[[step]]\ncc = 2\n"
                              "until = { time = 100 }\n";
    const std::string csv = (out / "run.csv").string();
    // setsid puts the run in a new session and so outside the test's process group; the kill of
    // the whole group below would otherwise end the test too.
    std::vector<std::string> words{"/usr/bin/setsid", PELMORA_CTL, "run", program,
                                   "--csv",           csv,         "--device", device()};
    if (unprivileged) {
        namespace fs = std::filesystem;
        // The execute bit alone lets the other user pass through the directory to reach what lies
        // in it, without listing it.
        fs::permissions(home.path(), fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(out, fs::perms::all);
        fs::permissions(program, fs::perms::others_read, fs::perm_options::add);
        // Without an option the permissions are replaced, not added to: the owner and others may
        // read and write the device.
        fs::permissions(device(), fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::others_read | fs::perms::others_write);
        // Put in front of setsid, so that the user is changed first and everything started after
        // it, the off guard included, has only that user's rights.
        words.insert(words.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "--"});
    }
    // The run archive goes where the user may write.
    ChildProcess run(words, {{"XDG_DATA_HOME", out.string()}});
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream file(csv);
            std::string text((std::istreambuf_iterator<char>(file)), {});
            // Six line ends are the header and at least five data rows, so the discharge is under
            // way when it is killed.
            return std::count(text.begin(), text.end(), '\n') >= 6;
        },
        milliseconds(10000)))
        << (run.collect(milliseconds(100)), run.err());
    // A negative id addresses the process group, not the single process.
    ASSERT_EQ(::kill(-run.id(), SIGKILL), 0) << "the run leads a process group of its own";
    // A process ended by a signal has no exit status, so waitExit yields nothing.
    EXPECT_FALSE(run.waitExit(milliseconds(2000))) << "the run died by the signal";
    // The port is the guard's until it has confirmed the off: a read fails until then.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Ctl({"read", "--json"}).out.find("\"input\":\"off\"") != std::string::npos;
        },
        milliseconds(3000)));
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The guard reports on the stderr it shares with the killed run, so its words are
            // gathered from there after the run itself is gone.
            run.collect(milliseconds(50));
            return run.err().find("; the guard switched it off and unit 1 confirmed it\n") !=
                   std::string::npos;
        },
        milliseconds(3000)))
        << run.err();
    const CsvRows rows = StandardCsvRows(csv);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], kBdfHeader) << "the guard adds no row of other columns";
    // Every row must keep the table's width: a note from the guard in another layout would make
    // the file unreadable as a table.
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
        // The message must begin with the program's path and then the place, so that the position
        // can be found directly.
        EXPECT_EQ(run.err.rfind("pelmora-ctl: " + path + p.place, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // Checked once after the loop, since the trace gathers the requests of all the runs.
    EXPECT_TRUE(Requests().empty()) << "a refused program sends nothing";
}

}  // namespace
}  // namespace pelmora::ctl::test
