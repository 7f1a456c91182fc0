/*
 * Checks the arithmetic behind the setpoint step buttons: each row of one table gives a setpoint,
 * a step unit and a step, and ComputeTarget must return the row's expected raw value. The rows
 * reach a single test body as parameters, so a new case is one more StepCase and no new code. No
 * load and no frame take part.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "control/SetpointCommands.h"
#include "support/CaseName.h"

namespace pelmora {
namespace {

// setpointRaw and expected are raw register counts; step.displayUnits carries no sign, the
// direction is in step.up.
struct StepCase {
    std::int32_t stepUnit;
    Step step;
    std::int32_t setpointRaw;
    std::int32_t expected;
};

// "unit 10, -0.01 from 1234"
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "unit " << c.stepUnit << ", " << (c.step.up ? '+' : '-') << c.step.displayUnits
        << " from " << c.setpointRaw;
}

class StepArithmetic : public ::testing::TestWithParam<StepCase> {};

// The sum is truncated, not the change: from 1234 with unit 10, a step of 0.01 is 0.1 counts, so
// up gives 1234.1 and 1234, but down gives 1233.9 and 1233.
TEST_P(StepArithmetic, TruncatesTowardZero) {
    const StepCase& c = GetParam();
    EXPECT_EQ(ComputeTarget(c.setpointRaw, c.stepUnit, c.step), c.expected);
}

// The change each button makes for each step unit, truncation included.
INSTANTIATE_TEST_SUITE_P(
    FineStepTable, StepArithmetic,
    ::testing::Values(
        // stepUnit 100: CC, CW and calibration
        StepCase{100, {true, 100.0}, 1234, 11234}, StepCase{100, {false, 10.0}, 1234, 234},
        StepCase{100, {true, 1.0}, 1234, 1334}, StepCase{100, {true, 0.1}, 1234, 1244},
        StepCase{100, {false, 0.1}, 1234, 1224}, StepCase{100, {true, 0.01}, 1234, 1235},
        StepCase{100, {false, 0.01}, 1234, 1233},
        // stepUnit 10: CV
        StepCase{10, {true, 100.0}, 1234, 2234}, StepCase{10, {false, 1.0}, 1234, 1224},
        StepCase{10, {true, 0.1}, 1234, 1235}, StepCase{10, {false, 0.1}, 1234, 1233},
        StepCase{10, {true, 0.01}, 1234, 1234}, StepCase{10, {false, 0.01}, 1234, 1233},
        StepCase{10, {false, 0.01}, 0, 0},
        // stepUnit 1: CR
        StepCase{1, {true, 10.0}, 50, 60}, StepCase{1, {true, 0.1}, 50, 50},
        StepCase{1, {false, 0.1}, 50, 49}, StepCase{1, {false, 0.1}, 0, 0},
        StepCase{1, {false, 0.01}, 0, 0},
        // nothing decoded yet
        StepCase{0, {true, 100.0}, 0, 0},
        // below zero and beyond the register are left to the frame's clamp
        StepCase{100, {false, 100.0}, 0, -10000}, StepCase{100, {true, 100.0}, 60000, 70000}),
    [](const auto& info) {
        const StepCase& c = info.param;
        std::ostringstream text;
        text << "unit " << c.stepUnit << (c.step.up ? " up " : " down ") << c.step.displayUnits
             << " from " << c.setpointRaw;
        // GoogleTest takes only letters, digits and underscores in a case name, and this text has
        // spaces and dots.
        return test::CaseName(info.index, text.str());
    });

}  // namespace
}  // namespace pelmora
