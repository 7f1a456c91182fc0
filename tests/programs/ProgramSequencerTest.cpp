// The sequencer fed samples: each end condition alone, loops and their counts, the
// resistance pulse, and the two-current computation.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "master/ExitStatus.h"
#include "programs/ProgramFile.h"
#include "programs/ProgramSequencer.h"

namespace pelmora::ctl {
namespace {

// A program without a cutoff is refused, so each one gets guards here. The 5 V cutoff lies below
// every voltage the scenes show.
Program Parse(const std::string& steps) {
    return ProgramFromText("[guards]\ncutoff = 5\ncutoff_samples = 2\n" + steps, "t.toml");
}

// A sample at second t of what the battery shows then.
struct Scene {
    // The defaults describe a steady battery that meets none of the tested levels. A case
    // overrides only the quantity it is about, so no other condition can end its step first.
    std::function<double(double)> volts = [](double) { return 12.0; };
    std::function<double(double)> amps = [](double) { return 2.0; };
    std::function<double(double)> temperature = [](double) { return 25.0; };
    std::function<bool(double)> read = [](double) { return true; };
};

// An unread second leaves measured empty, while time, charge and energy still move on.
ProgramSample SampleAt(const Scene& scene, double t) {
    ProgramSample s;
    s.sample.seconds = t;
    if (scene.read(t)) {
        const double v = scene.volts(t), a = scene.amps(t);
        s.sample.measured = Measured{v, a, 0, 0, scene.temperature(t), 20, true};
    }
    // 2 A from the start: charge and energy grow with the time.
    s.ampHours = 2.0 * t / 3600;
    // 24 W is the default 12 V times 2 A. The totals do not follow the scene's own volts and amps,
    // so the charge and energy cases depend on time alone.
    s.wattHours = 24.0 * t / 3600;
    return s;
}

// Feeds a sample a second until the first step ends; the step and the second it ended at.
std::pair<StepRecord, double> RunFirstStep(const Program& program, const Scene& scene) {
    // Start gives the totals at which the step begins and has to come before the first Feed.
    ProgramSequencer sequencer(program);
    sequencer.Start({0, 0, 0});
    for (double t = 1; t < 100000; t += 1) {
        const Transition tr = sequencer.Feed(SampleAt(scene, t));
        if (tr.ended) return {*tr.ended, t};
    }
    // No end within the bound gives an empty record at second 0, so a condition that never comes
    // true fails the comparisons instead of looping forever.
    return {};
}

struct ConditionCase {
    const char* name;
    const char* step;
    Scene scene;
    const char* key;
    double endsAt;
};

void PrintTo(const ConditionCase& c, std::ostream* os) {
    *os << c.name;
}

class EndCondition : public ::testing::TestWithParam<ConditionCase> {};

// Each program has one step and one condition under test, so the key in the record proves which
// condition fired, and the second proves when.
TEST_P(EndCondition, EndsTheStepAlone) {
    const ConditionCase& c = GetParam();
    const auto [step, at] = RunFirstStep(Parse(c.step), c.scene);
    EXPECT_EQ(step.end_key, c.key) << step.why;
    EXPECT_EQ(at, c.endsAt) << step.why;
    EXPECT_EQ(step.count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EndCondition,
    ::testing::Values(
        // Below from second 10 on: the second sample in a row ends it.
        ConditionCase{"VoltageBelow", "[[step]]\ncc = 2\nuntil = { voltage_below = 11 }\n",
                      {.volts = [](double t) { return t >= 10 ? 10.9 : 11.5; }},
                      "voltage_below", 11},
        // One low sample, then one that could not be read, then low again: still two in a row.
        ConditionCase{"VoltageBelowAcrossAnUnreadSample",
                      "[[step]]\ncc = 2\nuntil = { voltage_below = 11 }\n",
                      {.volts = [](double t) { return t == 5 || t >= 7 ? 10.9 : 11.5; },
                       .read = [](double t) { return t != 6; }},
                      "voltage_below", 7},
        ConditionCase{"VoltageAbove", "[[step]]\ncr = 10\nuntil = { voltage_above = 12.5 }\n",
                      {.volts = [](double t) { return 12 + t / 10; }},
                      "voltage_above", 7},
        ConditionCase{"CurrentBelow", "[[step]]\ncv = 11\nuntil = { current_below = 0.5 }\n",
                      {.amps = [](double t) { return 2 - t / 10; }},
                      "current_below", 17},
        ConditionCase{"Charge", "[[step]]\ncc = 2\nuntil = { charge = 0.01 }\n", {}, "charge", 18},
        ConditionCase{"Energy", "[[step]]\ncc = 2\nuntil = { energy = 0.1 }\n", {}, "energy", 15},
        ConditionCase{"Time", "[[step]]\ncc = 2\nuntil = { time = 30 }\n", {}, "time", 30},
        ConditionCase{"LoadTemperature",
                      "[[step]]\ncw = 20\nuntil = { load_temperature_above = 40 }\n",
                      {.temperature = [](double t) { return 20 + t; }},
                      "load_temperature_above", 21},
        ConditionCase{"LoadTemperatureByItsOldName",
                      "[[step]]\ncw = 20\nuntil = { temperature_above = 40 }\n",
                      {.temperature = [](double t) { return 20 + t; }},
                      "load_temperature_above", 21},
        // From the first reading's 11.95 V at second 1: 0.5 V lower at second 11, and again
        // on the next sample.
        ConditionCase{"VoltageDrop", "[[step]]\ncc = 2\nuntil = { voltage_drop = 0.5 }\n",
                      {.volts = [](double t) { return 12.0 - 0.05 * t; }},
                      "voltage_drop", 12},
        // A relaxation of 1 V with a time constant of 20 s falls below 10 mV/s at 20·ln 5 s
        // = 32.2 s; the line through the last 20 s has the slope of its middle, 10 s before:
        // at second 43, and again on the next sample.
        ConditionCase{"VoltageRateBelow",
                      "[[step]]\nrest = 1000\nuntil = { voltage_rate_below = \"10 mV/s\" }\n",
                      {.volts = [](double t) { return 12.0 - std::exp(-t / 20); }},
                      "voltage_rate_below", 44},
        ConditionCase{"RestTime", "[[step]]\nrest = 12\n", {}, "time", 12}),
    [](const auto& info) { return std::string(info.param.name); });

// Walks the whole program step by step, noting what the sequencer reports while each step is
// current, and compares the list at the end.
TEST(Sequencer, RepeatsCountStepsAndCycles) {
    const Program program = Parse(R"([[step]]
repeat = 3
  [[step.step]]
  cc = 2
  until = { time = 2 }
  [[step.step]]
  rest = 1
[[step]]
cw = 5
until = { time = 1 }
)");
    ProgramSequencer sequencer(program);
    std::vector<std::tuple<int, int, int, bool>> seen;  // count, index, cycle, on
    std::vector<std::string> events;
    double t = 0;
    sequencer.Start({t, 0, 0});
    while (!sequencer.Finished() && t < 100) {
        // Noted before feeding, because the Feed that ends a step has already moved on to the next
        // one when it returns.
        seen.emplace_back(sequencer.StepCount(), sequencer.StepIndex(), sequencer.CycleCount(),
                          sequencer.CurrentSetting().on);
        Transition tr;
        while (!tr.ended) tr = sequencer.Feed(SampleAt({}, ++t));
        // tr holds only the last transition here, the one that ended the step. The loop's closing
        // message is expected there too, since the loop ends together with the last step of its
        // third pass.
        events.insert(events.end(), tr.events.begin(), tr.events.end());
        EXPECT_TRUE(tr.settingChanged);
        // Each new step must be started from the totals at which its setting took effect. Its
        // times count from there.
        sequencer.Start({t, 0, 0});
    }
    // The count runs on through all passes, the index falls back to 1 at each pass, and the cycle
    // stays at 3 for the step after the loop.
    const std::vector<std::tuple<int, int, int, bool>> expected{
        {1, 1, 1, true}, {2, 2, 1, false}, {3, 1, 2, true}, {4, 2, 2, false},
        {5, 1, 3, true}, {6, 2, 3, false}, {7, 3, 3, true}};
    EXPECT_EQ(seen, expected);
    // Three passes of 2 s load and 1 s rest, then 1 s of cw: 10 s.
    EXPECT_EQ(t, 3 * 3 + 1) << "the steps' times add up";
    EXPECT_EQ(sequencer.CurrentSetting(), Setting{}) << "after the end: the input off";
    EXPECT_NE(std::find(events.begin(), events.end(), "repeat ends after 3 passes"), events.end());
}

// The cycle of each step as it runs, one sample a second, every step one second long.
std::vector<int> CyclesOfSteps(const Program& program) {
    ProgramSequencer sequencer(program);
    std::vector<int> cycles;
    double t = 0;
    sequencer.Start({t, 0, 0});
    while (!sequencer.Finished() && t < 1000) {
        cycles.push_back(sequencer.CycleCount());
        Transition tr;
        while (!tr.ended) tr = sequencer.Feed(SampleAt({}, ++t));
        sequencer.Start({t, 0, 0});
    }
    return cycles;
}

// Three outer passes of two inner ones are three cycles; a loop marked cycle = true counts
// instead, and a program without loops is its first cycle.
TEST(Sequencer, CyclesAreThePassesOfTheOuterLoopOrOfTheMarkedOne) {
    const auto nested = [](const char* outer, const char* inner) {
        return Parse(std::string("[[step]]\ncc = 1\nuntil = { time = 1 }\n[[step]]\nrepeat = 3\n") +
                     outer + "  [[step.step]]\n  repeat = 2\n" + inner +
                     "    [[step.step.step]]\n    cc = 2\n    until = { time = 1 }\n");
    };
    EXPECT_EQ(CyclesOfSteps(nested("", "")), (std::vector<int>{1, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(CyclesOfSteps(nested("", "  cycle = true\n")),
              (std::vector<int>{1, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(CyclesOfSteps(Parse("[[step]]\ncc = 1\nuntil = { time = 1 }\n[[step]]\nrest = 1\n")),
              (std::vector<int>{1, 1}));
    EXPECT_THROW(Parse("[[step]]\nrepeat = 2\ncycle = true\n  [[step.step]]\n  repeat = 2\n"
                       "  cycle = true\n    [[step.step.step]]\n    rest = 1\n"),
                 CtlFailure);
}

// The first pass runs cc to second 5 and rest to second 10. The second pass's cc would last until
// 15, but the voltage is low at 12 and 13, and the second low sample ends both the step and the
// loop.
TEST(Sequencer, ALoopConditionEndsTheLoopInTheMiddleOfAStep) {
    const Program program = Parse(R"([[step]]
repeat = true
until = { voltage_below = 11 }
  [[step.step]]
  cc = 2
  until = { time = 5 }
  [[step.step]]
  rest = 5
[[step]]
cc = 1
until = { time = 1 }
)");
    ProgramSequencer sequencer(program);
    sequencer.Start({0, 0, 0});
    // The voltage is low from second 12 on, in the third step (the second pass's cc).
    const Scene scene{.volts = [](double t) { return t >= 12 ? 10.5 : 12.0; }};
    std::vector<StepRecord> ended;
    for (double t = 1; t < 30 && ended.size() < 3; ++t) {
        const Transition tr = sequencer.Feed(SampleAt(scene, t));
        if (!tr.ended) continue;
        ended.push_back(*tr.ended);
        // Also done after the third end, so the checks below see the step after the loop as the
        // current one.
        sequencer.Start({t, 0, 0});
    }
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[2].count, 3);
    EXPECT_EQ(ended[2].end_key, "voltage_below");
    // The prefix shows that the condition belonged to the loop and not to the cc step, whose only
    // condition is a time.
    EXPECT_EQ(ended[2].why.rfind("repeat until: ", 0), 0u) << ended[2].why;
    EXPECT_EQ(ended[2].end.seconds, 13);
    EXPECT_EQ(sequencer.StepIndex(), 3) << "on to the step after the loop";
    EXPECT_EQ(sequencer.CurrentSetting(), (Setting{true, RegulationMode::CC, 100}));
}

TEST(Sequencer, APulseMeasuresFromTheLastReadingOfEachPart) {
    const Program program = Parse("[[step]]\nir = { i1 = 1, i2 = 5, t1 = 4, t2 = 2 }\n");
    ProgramSequencer sequencer(program);
    EXPECT_EQ(sequencer.CurrentSetting(), (Setting{true, RegulationMode::CC, 100}));
    sequencer.Start({0, 0, 0});
    EXPECT_EQ(sequencer.Deadline(), 4);
    // The first part's last reading, at second 4, is 12.0 V at 1 A; the second part's last,
    // at second 6, is 11.0 V at 5 A: R = 1 V / 4 A.
    const Scene first{.volts = [](double t) { return 12.5 - t / 8; },
                      .amps = [](double) { return 1.0; }};
    for (double t = 1; t <= 3; ++t) EXPECT_FALSE(sequencer.Feed(SampleAt(first, t)).settingChanged);
    const Transition change = sequencer.Feed(SampleAt(first, 4));
    EXPECT_TRUE(change.settingChanged);
    EXPECT_FALSE(change.ended);
    EXPECT_EQ(sequencer.CurrentSetting(), (Setting{true, RegulationMode::CC, 500}));
    sequencer.Start({4.1, 0, 0});
    EXPECT_DOUBLE_EQ(*sequencer.Deadline(), 6.1);
    const Scene second{.volts = [](double t) { return t < 6 ? 11.2 : 11.0; },
                       .amps = [](double) { return 5.0; }};
    EXPECT_FALSE(sequencer.Feed(SampleAt(second, 5)).ended);
    EXPECT_FALSE(sequencer.Feed(SampleAt(second, 6)).ended) << "6 s is before 4.1 + 2 s";
    const Transition end = sequencer.Feed(SampleAt(second, 6.2));
    ASSERT_TRUE(end.ended);
    ASSERT_TRUE(end.ended->pulse);
    ASSERT_TRUE(end.ended->pulse->ohms);
    EXPECT_NEAR(*end.ended->pulse->ohms, 0.25, 1e-9);
    // One reading at each end, without scatter: each reading's own steps, twice.
    EXPECT_NEAR(*end.ended->pulse->uncertaintyOhms,
                2 * std::hypot(0.1 / std::sqrt(6), 0.25 * 0.01 / std::sqrt(6)) / 4, 1e-9);
    EXPECT_NEAR(end.ended->pulse->second->seconds, 2.1, 1e-9) << "the reading's time, not t2";
    EXPECT_EQ(end.ended->start.seconds, 0) << "the step began with its first part";
    EXPECT_TRUE(sequencer.Finished());
}

PartEnd End(double volts, double amps, double voltsU = 0.1 / std::sqrt(12),
            double ampsU = 0.01 / std::sqrt(12)) {
    return {volts, amps, 1, 1, voltsU, ampsU};
}

TEST(TwoCurrent, NeedsAReadingOfEachPartAndACurrentThatRose) {
    EXPECT_FALSE(TwoCurrentResistance(std::nullopt, End(11, 5)).uncertaintyOhms);
    EXPECT_FALSE(TwoCurrentResistance(End(12, 1), std::nullopt).ohms);
    const PulseResult flat = TwoCurrentResistance(End(12, 1), End(12, 1.01));
    EXPECT_FALSE(flat.ohms) << flat.why;
    EXPECT_NE(flat.why.find("did not rise"), std::string::npos);
    EXPECT_NEAR(*TwoCurrentResistance(End(12.4, 2), End(11.6, 22)).ohms, 0.04, 1e-12);
}

// A value not above its uncertainty is no value: no 0.0 mΩ, and the bound instead.
TEST(TwoCurrent, AValueNotAboveItsUncertaintyIsBelowResolution) {
    const struct {
        const char* name;
        PartEnd first, second;
        bool measured;
    } cases[] = {
        {"the same voltage at 0.5 and 2.5 A", End(4.0, 0.5), End(4.0, 2.5), false},
        {"one step apart at 0.5 and 2.5 A", End(4.0, 0.5), End(3.9, 2.5), true},
        {"a mean 44 mV apart, scattered widely", End(4.0, 0.5, 0.03), End(3.956, 2.5, 0.03),
         false},
        {"a mean 44 mV apart, scattered little", End(4.0, 0.5, 0.005), End(3.956, 2.5, 0.005),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PulseResult r = TwoCurrentResistance(c.first, c.second);
        ASSERT_TRUE(r.uncertaintyOhms);
        EXPECT_EQ(r.ohms.has_value(), c.measured) << r.why;
        EXPECT_EQ(r.belowOhms.has_value(), !c.measured) << r.why;
        EXPECT_EQ(r.why.find(" 0.0 mΩ"), std::string::npos) << r.why;
        if (r.ohms) {
            EXPECT_LT(*r.uncertaintyOhms, *r.ohms);
        }
        if (r.belowOhms) {
            EXPECT_EQ(r.why.rfind("below resolution (< ", 0), 0u) << r.why;
            EXPECT_GE(*r.belowOhms, *r.uncertaintyOhms);
        }
    }
}

// The end of a part is the mean of its last third, at most twenty: a scatter wide enough to
// dither the 0.1 V steps averages them out, readings all alike leave a step's own doubt.
TEST(TwoCurrent, APartEndsInTheMeanOfItsLastReadings) {
    std::vector<PulseReading> dithered;
    for (int i = 0; i < 30; ++i) dithered.push_back({i % 2 ? 4.1 : 4.0, 2.0, 0.1 * i});
    const auto end = EndOfPart(dithered, 30);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->readings, 10);
    EXPECT_NEAR(end->volts, 4.05, 1e-9);
    EXPECT_NEAR(end->seconds, 2.45, 1e-9) << "the mean time of the readings used";
    const double scatter = 0.05 * std::sqrt(10.0 / 9);
    EXPECT_NEAR(end->voltsUncertainty, std::sqrt((scatter * scatter + 0.01 / 12) / 10), 1e-9);

    const std::vector<PulseReading> alike(9, PulseReading{4.0, 2.0, 0});
    EXPECT_EQ(EndOfPart(alike, 9)->readings, 3);
    EXPECT_NEAR(EndOfPart(alike, 9)->voltsUncertainty, 0.1 / std::sqrt(12), 1e-12)
        << "steps that nothing dithers do not average out";
    EXPECT_EQ(EndOfPart({{4.0, 2.0, 0}}, 1)->readings, 1);
    EXPECT_FALSE(EndOfPart({}, 0));
}

// A repeated power profile: each point's value from its time, a pass ending at the last
// point's time, and the sample woken at each change; faults in the file with its line.
TEST(Sequencer, AProfileFollowsItsPointsAndRepeats) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("profile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "drive.csv") << "0,10\n2,25.5\n3,0\n";
    const std::string head = "[guards]\ncutoff = 5\n[[step]]\nprofile = { file = \"drive.csv\", "
                             "of = \"power\", repeat = true }\n";
    ProgramSequencer sequencer(
        ProgramFromText(head + "until = { time = 7 }\n", (dir / "p.toml").string()));
    EXPECT_EQ(sequencer.CurrentSetting(), (Setting{true, RegulationMode::CW, 1000}));
    sequencer.Start({0, 0, 0});
    EXPECT_EQ(sequencer.Deadline(), 2) << "the next point's time";
    std::vector<std::pair<double, std::uint16_t>> changes;
    for (double t = 0.5; t <= 6.5; t += 0.5) {
        if (sequencer.Feed(SampleAt({}, t)).valueChanged) {
            changes.emplace_back(t, sequencer.CurrentSetting().raw);
        }
    }
    const std::vector<std::pair<double, std::uint16_t>> expected{
        {2, 2550}, {3, 1000}, {5, 2550}, {6, 1000}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(sequencer.Feed(SampleAt({}, 7)).ended->end_key, "time");

    std::ofstream(dir / "drive.csv") << "0,10\n2,25.5\n1,0\n";
    try {
        (void)ProgramFromText(head + "until = { time = 7 }\n", (dir / "p.toml").string());
        ADD_FAILURE() << "times that fall accepted";
    } catch (const CtlFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), (dir / "drive.csv").string() + ":3: the times must rise");
    }
    EXPECT_THROW((void)ProgramFromText(head, (dir / "p.toml").string()), CtlFailure)
        << "repeated without an end";
    std::filesystem::remove_all(dir);
}

TEST(Sequencer, AnAbortEndsTheRunningStepWithItsReason) {
    ProgramSequencer sequencer(Parse("[[step]]\nrest = 100\n"));
    sequencer.Start({0, 0, 0});
    (void)sequencer.Feed(SampleAt({}, 1));
    const auto ended = sequencer.Abort({2, 0, 0}, "interrupted", "interrupted by SIGTERM");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->end_key, "interrupted");
    EXPECT_EQ(ended->end.seconds, 2);
    EXPECT_TRUE(sequencer.Finished());
    // Once the program is finished there is no running step left, so a second abort yields no
    // record.
    EXPECT_FALSE(sequencer.Abort({3, 0, 0}, "x", "y"));
}

// The rest step ends at second 1 and makes cc current, but Start is never called for it. Abort
// then returns no record, yet still finishes the program.
TEST(Sequencer, AStepWhoseSettingWasNeverAppliedDidNotRun) {
    ProgramSequencer sequencer(Parse("[[step]]\nrest = 1\n[[step]]\ncc = 1\nuntil = { time = 5 }\n"));
    sequencer.Start({0, 0, 0});
    ASSERT_TRUE(sequencer.Feed(SampleAt({}, 1)).ended);
    EXPECT_FALSE(sequencer.Abort({1.5, 0, 0}, "interrupted", "interrupted by SIGINT"))
        << "the cc step was interrupted before its input went on";
    EXPECT_TRUE(sequencer.Finished());
}

}  // namespace
}  // namespace pelmora::ctl
