// The program file: a good one read into its steps, and faulty ones refused with the place
// of the fault, before anything could be sent.
#include <gtest/gtest.h>

#include "master/ExitStatus.h"
#include "programs/ProgramFile.h"

namespace pelmora::ctl {
namespace {

// Runs short TOML texts through ProgramFromText and checks both outcomes: a Program with its
// numbers in the device's steps and in base units, or a CtlFailure that begins with the file, line
// and column of the fault. Good texts are checked field by field, down into the body of a repeat.
// A pulse that is merely hard to measure still loads, with a warning. Faulty texts are rows of one
// table, built by WithGuards from a common head and run through a single parameterized test, so a
// new fault needs only a text and a row.
TEST(ProgramFile, ReadsGuardsStepsAndLoops) {
    const Program p = ProgramFromText(R"(interval = 0.5
[guards]
cutoff = 10.5
cutoff_samples = 2
max_temperature = 60
[battery]
capacity = 20
[[step]]
repeat = 3
until = { voltage_below = 11.0 }
  [[step.step]]
  cc = 4.25
  until = { charge = 2, time = 3600 }
  [[step.step]]
  rest = 600
  interval = 2
  [[step.step]]
  ir = { i1 = 4, i2 = 20, t2 = 2 }
[[step]]
cv = 11.5
until = { current_below = 0.5 }
)",
                                      "p.toml");
    EXPECT_EQ(p.guards.cutoffVolts, 10.5);
    EXPECT_EQ(p.guards.cutoffSamples, 2);
    EXPECT_EQ(p.guards.maxTemperature, 60);
    EXPECT_EQ(p.capacityAh, 20);
    ASSERT_EQ(p.steps.size(), 2u);
    // std::get throws when the step is of another kind, so reading it also checks which kind the
    // parser chose.
    const auto& repeat = std::get<RepeatStep>(p.steps[0].what);
    EXPECT_EQ(repeat.times, 3);
    EXPECT_EQ(p.steps[0].until.voltageBelow, 11.0);
    ASSERT_EQ(repeat.body.size(), 3u);
    const auto& cc = std::get<LoadStep>(repeat.body[0].what);
    EXPECT_EQ(cc.mode, RegulationMode::CC);
    // Set values are whole steps of 0.01 A: 4.25 A / 0.01 = 425. The cv level further down is in
    // steps of 0.1 V instead, so 11.5 V gives 115.
    EXPECT_EQ(cc.raw, 425);
    EXPECT_EQ(repeat.body[0].until.ampHours, 2);
    EXPECT_EQ(repeat.body[0].intervalSeconds, 0.5) << "the program's interval";
    EXPECT_EQ(repeat.body[1].until.seconds, 600);
    // A step's own interval wins over the one at the top of the file, which the cc step before it
    // inherits.
    EXPECT_EQ(repeat.body[1].intervalSeconds, 2);
    const auto& ir = std::get<PulseStep>(repeat.body[2].what);
    EXPECT_EQ(ir.i1Raw, 400);
    EXPECT_EQ(ir.i2Raw, 2000);
    EXPECT_EQ(ir.t1, 10) << "the default";
    EXPECT_EQ(ir.t2, 2);
    EXPECT_EQ(std::get<LoadStep>(p.steps[1].what).raw, 115);
    // Numbering runs through the loop's body without counting the loop itself: cc is 1, rest 2, ir
    // 3, so the cv step is 4 although it is the second entry in p.steps.
    EXPECT_EQ(p.steps[1].index, 4) << "repeats are not numbered";
}

// Values as labs write them: units and C-rates, plain numbers in the base unit as before.
TEST(ProgramFile, ReadsUnitsAndCRates) {
    const Program p = ProgramFromText(R"([guards]
cutoff = "2500 mV"
max_time = "2 h"
max_charge = "2500 mAh"
[battery]
capacity = 2.5
[[step]]
cc = "0.2C"
until = { time = "1 h", charge = "250 mAh", voltage_below = "3.0 V" }
[[step]]
rest = "10 min"
[[step]]
cc = "C/50"
until = { time = "90 s" }
[[step]]
cw = "1500 mW"
until = { energy = "500 mWh" }
[[step]]
ir = { i1 = "500 mA", i2 = "2.5 A", t1 = "10 s", t2 = 1 }
)",
                                      "units.toml");
    EXPECT_EQ(p.guards.cutoffVolts, 2.5);
    EXPECT_EQ(p.guards.maxSeconds, 7200);
    // A scaled unit may leave a rounding error in the last bits, hence the comparison with
    // tolerance here. The dereference needs the guard to have been set.
    EXPECT_DOUBLE_EQ(*p.guards.maxAmpHours, 2.5);
    ASSERT_EQ(p.steps.size(), 5u);
    EXPECT_EQ(std::get<LoadStep>(p.steps[0].what).raw, 50) << "0.2 C of 2.5 Ah is 0.50 A";
    EXPECT_EQ(p.steps[0].until.seconds, 3600);
    EXPECT_DOUBLE_EQ(*p.steps[0].until.ampHours, 0.25);
    EXPECT_EQ(p.steps[1].until.seconds, 600);
    EXPECT_EQ(std::get<LoadStep>(p.steps[2].what).raw, 5) << "C/50 of 2.5 Ah is 0.05 A";
    // Power has steps of 0.01 W: 1500 mW is 1.5 W, so 150.
    EXPECT_EQ(std::get<LoadStep>(p.steps[3].what).raw, 150);
    EXPECT_DOUBLE_EQ(*p.steps[3].until.wattHours, 0.5);
    const auto& pulse = std::get<PulseStep>(p.steps[4].what);
    EXPECT_EQ(pulse.i1Raw, 50);
    EXPECT_EQ(pulse.i2Raw, 250);
    EXPECT_EQ(pulse.t1, 10);
}

// A pulse whose current step moves the expected resistance's voltage by fewer than five of
// the meter's 0.1 V steps is allowed, with a warning that says what step would do.
TEST(ProgramFile, WarnsOfAPulseTooSmallForTheExpectedResistance) {
    const auto warnings = [](const char* pulse) {
        return ProgramFromText(std::string("[guards]\ncutoff = 2.5\n[battery]\nresistance = 0.044\n"
                                           "[[step]]\nir = ") + pulse + "\n",
                               "cell.toml")
            .warnings;
    };
    const auto small = warnings("{ i1 = 0.5, i2 = 2.5 }");
    ASSERT_EQ(small.size(), 1u);
    // Column 23 is the value of i2. The step is 2.5 - 0.5 = 2 A, and 2 A x 0.044 Ω = 88 mV, well
    // under the 500 mV that five steps make. rfind with position 0 tests for a prefix.
    EXPECT_EQ(small[0].rfind("cell.toml:6:23: warning: at 44.0 mΩ the step of 2 A moves the "
                             "voltage by 88 mV",
                             0),
              0u)
        << small[0];
    // 0.5 V / 0.044 Ω = 11.36 A, rounded up to 11.4 so that the suggested step really reaches five
    // meter steps.
    EXPECT_NE(small[0].find("a step of 11.4 A or more"), std::string::npos) << small[0];
    // 19 A x 0.044 Ω = 836 mV, enough for no warning. Without a [battery] resistance, as in the
    // next check, there is nothing to compare with and even the small pulse passes silently.
    EXPECT_TRUE(warnings("{ i1 = 1, i2 = 20 }").empty());
    EXPECT_TRUE(ProgramFromText("[guards]\ncutoff = 2.5\n[[step]]\nir = { i1 = 0.5, i2 = 2.5 }\n",
                                "no-expectation.toml")
                    .warnings.empty());
}

// One row of the table. It owns no text: the pointers must stay valid until the tests have run, so
// they refer to literals or to the constants at namespace scope below.
struct Faulty {
    const char* name;
    const char* text;
    const char* where;  // "FILE:LINE:COLUMN: "
    const char* words;  // in the message
};

// googletest finds this by argument-dependent lookup and names the row in its output instead of
// dumping the struct's bytes.
void PrintTo(const Faulty& c, std::ostream* os) {
    *os << c.name;
}

const char* const kGuards = "[guards]\ncutoff = 10.5\n";

std::string WithGuards(const std::string& steps) {
    return kGuards + steps;
}

class FaultyProgram : public ::testing::TestWithParam<Faulty> {};

// A refusal must carry the usage status, start with the place and contain the words. Any exception
// other than CtlFailure escapes the catch and fails the test.
TEST_P(FaultyProgram, IsRefusedWithItsPlace) {
    const Faulty& f = GetParam();
    try {
        (void)ProgramFromText(f.text, "bad.toml");
        FAIL() << "accepted";
    } catch (const CtlFailure& failure) {
        EXPECT_EQ(failure.status, ExitStatus::Usage);
        const std::string message = failure.what();
        EXPECT_EQ(message.rfind(f.where, 0), 0u) << message;
        EXPECT_NE(message.find(f.words), std::string::npos) << message;
    }
}

const std::string kUnknownKey = WithGuards("[[step]]\ncc = 1\nuntil = { time = 5 }\nspeed = 3\n");
const std::string kOutsideRating = WithGuards("[[step]]\ncc = 55\nuntil = { time = 5 }\n");
const std::string kNoEnd = WithGuards("[[step]]\ncw = 20\n");
// The loop has a condition, but a voltage rising above 13 is not accepted as an end for a body
// that draws current. The fault is placed at the value of repeat, column 10.
const std::string kEndless =
    WithGuards("[[step]]\nrepeat = true\nuntil = { voltage_above = 13 }\n[[step.step]]\ncc = 1\n"
               "until = { time = 5 }\n");
// The reverse case: the body only rests, so no load pulls the voltage down to 11.
const std::string kRestingLoop =
    WithGuards("[[step]]\nrepeat = true\nuntil = { voltage_below = 11 }\n[[step.step]]\nrest = 5\n");
// 1.005 A would be 100.5 steps; it is refused, not rounded.
const std::string kFiner = WithGuards("[[step]]\ncc = 1.005\nuntil = { time = 5 }\n");
const std::string kFinerLevel = WithGuards("[[step]]\ncc = 1\nuntil = { voltage_below = 10.55 }\n");
const std::string kShortInterval =
    WithGuards("[[step]]\nrest = 5\ninterval = 0.05\n");
const std::string kPulseDown = WithGuards("[[step]]\nir = { i1 = 10, i2 = 2 }\n");
const std::string kTwoKinds = WithGuards("[[step]]\ncc = 1\nrest = 3\nuntil = { time = 5 }\n");
// Constant-current regulation holds the current, so a fall below 0.5 A is no valid end. The place
// is the until table, not the key in it.
const std::string kCurrentInCc = WithGuards("[[step]]\ncc = 1\nuntil = { current_below = 0.5 }\n");
const std::string kWrongType = WithGuards("[[step]]\nrest = \"ten minutes\"\n");
const std::string kUnknownUntil = WithGuards("[[step]]\ncc = 1\nuntil = { volts = 10 }\n");
// The common head has no [battery] table, so 0.2C has no capacity to be multiplied by.
const std::string kCRateWithoutCapacity = WithGuards("[[step]]\ncc = \"0.2C\"\nuntil = { time = 5 }\n");
const std::string kWrongUnit = WithGuards("[[step]]\ncc = \"2 V\"\nuntil = { time = 5 }\n");
// The second part lasts 0.5 s at one sample a second, so it could end without a reading.
const std::string kUnsampledPart =
    WithGuards("[[step]]\nir = { i1 = 1, i2 = 5, t2 = 0.5 }\ninterval = 1\n");
const std::string kUnsampledTimeShort = WithGuards("[[step]]\ncc = 1\nuntil = { time = 0.5 }\n");
// Equal to the cutoff of 10.5 V is already too low: the guard is due at that same level.
const std::string kBelowTheCutoff =
    WithGuards("[[step]]\ncc = 1\nuntil = { voltage_below = 10.5 }\n");
// 0.5 mAh is 0.0005 Ah, half of the counter's smallest step.
const std::string kFinerCharge = WithGuards("[[step]]\ncc = 1\nuntil = { charge = \"0.5 mAh\" }\n");

// Unknown keys are placed at the key itself, bad values at the value: 'speed' at 6:1, but cc = 55
// at 4:6. The last argument makes each row's name part of the test's name, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, FaultyProgram,
    ::testing::Values(
        Faulty{"Syntax", "[guards\ncutoff = 1\n", "bad.toml:1:", ""},
        Faulty{"NoCutoff", "[guards]\nmax_time = 5\n[[step]]\nrest = 1\n", "bad.toml:1:1: ",
               "needs a cutoff"},
        Faulty{"UnknownKey", kUnknownKey.c_str(), "bad.toml:6:1: ", "unknown key 'speed'"},
        Faulty{"OutsideRating", kOutsideRating.c_str(), "bad.toml:4:6: ", "outside"},
        Faulty{"NoEnd", kNoEnd.c_str(), "bad.toml:3:1: ", "has no end"},
        Faulty{"EndlessLoop", kEndless.c_str(), "bad.toml:4:10: ", "cannot end"},
        Faulty{"LoopThatOnlyRests", kRestingLoop.c_str(), "bad.toml:4:10: ", "cannot end"},
        Faulty{"FinerThanSetValue", kFiner.c_str(), "bad.toml:4:6: ", "steps of 0.01 A"},
        Faulty{"FinerThanMeasured", kFinerLevel.c_str(), "bad.toml:5:27: ", "steps of 0.1 V"},
        Faulty{"IntervalTooShort", kShortInterval.c_str(), "bad.toml:5:12: ", "90 ms"},
        Faulty{"PulseThatFalls", kPulseDown.c_str(), "bad.toml:4:22: ", "more than i1"},
        Faulty{"TwoKinds", kTwoKinds.c_str(), "bad.toml:5:8: ", "both cc and rest"},
        Faulty{"CurrentBelowInCc", kCurrentInCc.c_str(), "bad.toml:5:9: ", "current_below"},
        Faulty{"WrongType", kWrongType.c_str(), "bad.toml:4:8: ", "a unit of s, min"},
        Faulty{"CRateWithoutCapacity", kCRateWithoutCapacity.c_str(), "bad.toml:4:6: ",
               "needs [battery] capacity"},
        Faulty{"WrongUnit", kWrongUnit.c_str(), "bad.toml:4:6: ", "unit of A, mA"},
        Faulty{"PulsePartShorterThanASample", kUnsampledPart.c_str(), "bad.toml:4:29: ",
               "shorter than the sample interval"},
        Faulty{"TimeShorterThanASample", kUnsampledTimeShort.c_str(), "bad.toml:5:18: ",
               "shorter than the sample interval"},
        Faulty{"UnreachableVoltageBelow", kBelowTheCutoff.c_str(), "bad.toml:5:27: ",
               "cannot be reached"},
        Faulty{"ChargeFinerThanTheCounter", kFinerCharge.c_str(), "bad.toml:5:20: ",
               "steps of 0.001 Ah"},
        Faulty{"UnknownCondition", kUnknownUntil.c_str(), "bad.toml:5:11: ",
               "unknown key 'volts'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora::ctl
