// The test window's pure parts: the templates write programs that pelmora-ctl run and the
// console both accept, and what the window says of a running step.

#include <gtest/gtest.h>

#include <string>

#include "testwindow/ConsoleProgramCheck.h"
#include "testwindow/TestProgress.h"
#include "testwindow/TestTemplates.h"

namespace pelmora {
namespace {

const ctl::Program& Checked(const std::variant<ctl::Program, ProgramFault>& checked) {
    if (const auto* fault = std::get_if<ProgramFault>(&checked)) {
        ADD_FAILURE() << "line " << fault->line << ": " << fault->text;
        static const ctl::Program none;
        return none;
    }
    return std::get<ctl::Program>(checked);
}

// The template's program with its fields at their defaults but for the changes, for a cell of
// ratedAh.
std::string Filled(const TestTemplate& shape, const TemplateValues& changes = {},
                   double ratedAh = 20) {
    return ProgramText(shape, DefaultValues(shape, changes), ratedAh);
}

TEST(Templates, EachWritesAProgramTheConsoleRunsAsAsked) {
    const ctl::Program capacity = Checked(CheckConsoleProgram(
        Filled(CapacityTemplate(),
               {{"amps", 0.5}, {"cutoff", 3.0}, {"rest_before", 60}, {"rest_after", 30},
                {"cutoff_samples", 2}},
               2.5),
        "capacity.toml"));
    ASSERT_EQ(capacity.steps.size(), 3u) << "rest, discharge, rest";
    EXPECT_EQ(capacity.steps[1].until.voltageBelow, 3.0);
    EXPECT_EQ(capacity.guards.cutoffSamples, 2);
    EXPECT_EQ(capacity.capacityAh, 2.5);

    const ctl::Program ir =
        Checked(CheckConsoleProgram(Filled(ResistanceTemplate()), "ir.toml"));
    ASSERT_EQ(ir.steps.size(), 2u) << "a pulse when full, then a loop of the others";
    const auto& loop = std::get<ctl::RepeatStep>(ir.steps[1].what);
    EXPECT_EQ(loop.times, 4);
    EXPECT_EQ(loop.body.size(), 3u) << "draw a fifth, rest, pulse";
    EXPECT_EQ(loop.body[0].until.ampHours, 4.0);

    const ctl::Program pulse =
        Checked(CheckConsoleProgram(Filled(PulseTemplate()), "pulse.toml"));
    ASSERT_EQ(pulse.steps.size(), 1u);
    EXPECT_EQ(std::get<ctl::RepeatStep>(pulse.steps[0].what).times, 10);
}

// A C-rate goes into the program as a C-rate of the capacity the template writes: the load is
// set to that share of the rated charge per hour, wherever a template takes a current.
TEST(Templates, ACurrentMayBeAC_RateOfTheRatedCapacity) {
    const TemplateValue fifth(0.2, true);
    const TemplateValue one(1, true);
    const ctl::Program capacity = Checked(
        CheckConsoleProgram(Filled(CapacityTemplate(), {{"amps", fifth}}, 2.5), "capacity.toml"));
    ASSERT_EQ(capacity.steps.size(), 1u);
    EXPECT_EQ(ctl::StepText(capacity.steps[0]), "cc 0.50 A");
    EXPECT_NE(capacity.text.find("cc = \"0.2C\""), std::string::npos) << capacity.text;
    EXPECT_NE(capacity.text.find("0.2C 放电至"), std::string::npos) << capacity.text;

    const ctl::Program ir = Checked(CheckConsoleProgram(
        Filled(ResistanceTemplate(), {{"i1", fifth}, {"i2", one}}, 10), "ir.toml"));
    EXPECT_EQ(ctl::StepText(ir.steps[0]), "ir 2.00 A / 10.00 A");
    const auto& loop = std::get<ctl::RepeatStep>(ir.steps[1].what);
    EXPECT_EQ(ctl::StepText(loop.body[0]), "cc 2.00 A") << "the charge between drawn at i1";

    const ctl::Program pulse = Checked(CheckConsoleProgram(
        Filled(PulseTemplate(), {{"base", fifth}, {"pulse", TemplateValue(12.5)}}, 10),
        "pulse.toml"));
    const auto& body = std::get<ctl::RepeatStep>(pulse.steps[0].what).body;
    EXPECT_EQ(ctl::StepText(body[0]), "ir 2.00 A / 12.50 A") << "a C-rate beside amperes";
}

// The load's temperature guard under the language's own name, not its old one.
TEST(Templates, TheTemperatureGuardIsWrittenByItsCurrentKey) {
    for (const TestTemplate& shape : TestTemplates()) {
        const std::string text = Filled(shape);
        EXPECT_NE(text.find("\nmax_load_temperature = 55\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("max_temperature"), std::string::npos) << text;
        EXPECT_EQ(Checked(CheckConsoleProgram(text, "t.toml")).guards.maxTemperature, 55);
    }
}

TEST(Templates, AResistanceOfOnePointIsOnePulse) {
    const ctl::Program ir = Checked(CheckConsoleProgram(
        Filled(ResistanceTemplate(), {{"points", 1}}), "ir.toml"));
    ASSERT_EQ(ir.steps.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ctl::PulseStep>(ir.steps[0].what));
}

struct ProgressCase {
    const char* name;
    ctl::EndConditions until;
    StepState state;
    std::optional<double> progress;
    std::optional<double> secondsLeft;
};

class StepProgressTable : public ::testing::TestWithParam<ProgressCase> {};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(StepProgressTable, ByItsFurthestEndAndTheRateSoFar) {
    ctl::Step step;
    step.until = GetParam().until;
    StepState state = GetParam().state;
    state.step = &step;
    const auto progress = StepProgress(state);
    ASSERT_EQ(progress.has_value(), GetParam().progress.has_value());
    if (progress) {
        EXPECT_NEAR(*progress, *GetParam().progress, 1e-9);
    }
    const auto left = StepSecondsLeft(state, 1.0, state.ampHours);
    ASSERT_EQ(left.has_value(), GetParam().secondsLeft.has_value());
    if (left) {
        EXPECT_NEAR(*left, *GetParam().secondsLeft, 1e-6);
    }
}

ctl::EndConditions Until(std::optional<double> seconds, std::optional<double> ampHours,
                         std::optional<double> voltageBelow) {
    ctl::EndConditions until;
    until.seconds = seconds;
    until.ampHours = ampHours;
    until.voltageBelow = voltageBelow;
    return until;
}

// 100 s into a step that began at 0.1 Ah and 12.6 V, now at 0.2 Ah and 12.0 V: 0.001 Ah/s.
StepState At100s() {
    StepState s;
    s.startSeconds = 50;
    s.startAmpHours = 0.1;
    s.startVolts = 12.6;
    s.seconds = 150;
    s.ampHours = 0.2;
    s.volts = 12.0;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepProgressTable,
    ::testing::Values(
        ProgressCase{"ByTime", Until(400, {}, {}), At100s(), 0.25, 300},
        ProgressCase{"ByCharge", Until({}, 0.4, {}), At100s(), 0.25, 300},
        // To a voltage: 0.6 of 1.6 V; the rated 1 Ah leaves 0.8 Ah at 0.001 Ah/s.
        ProgressCase{"ByVoltage", Until({}, {}, 11.0), At100s(), 0.375, 800},
        ProgressCase{"TheFurthestAndTheSoonest", Until(200, 0.4, 11.0), At100s(), 0.5, 100},
        ProgressCase{"PastItsTime", Until(50, {}, {}), At100s(), 1.0, 0},
        ProgressCase{"NoEndToTell", Until({}, {}, {}), At100s(), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleProgramCheck, AFileFaultKeepsItsLineAndItsWords) {
    const auto checked = CheckConsoleProgram("[guards]\ncutoff = 10\n[[step]]\nbogus = 1\n", "x.toml");
    const auto* fault = std::get_if<ProgramFault>(&checked);
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->line, 3);
    EXPECT_EQ(fault->text.find("x.toml"), std::string::npos) << fault->text;
}

// A [pass] that cannot be judged is refused before the start as pelmora-ctl run refuses it,
// shown at its table's line.
TEST(ConsoleProgramCheck, ALimitThatCannotBeReadIsAFaultAtItsTable) {
    const auto checked = CheckConsoleProgram(
        "interval = 1.2\n[guards]\ncutoff = 10\n[[step]]\ncc = 1\nuntil = { time = 10 }\n\n  [pass]\n"
        "energy_at_least = \"1 mWh\"\n",
        "x.toml");
    const auto* fault = std::get_if<ProgramFault>(&checked);
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->line, 8);
    EXPECT_EQ(fault->text, "[pass] energy_at_least = \"1 mWh\": the unit is not one of this key's");
}

}  // namespace
}  // namespace pelmora
