// The value axes' rule: round steps no finer than the quantity's resolution, and labels that
// are all different and carry no more decimals than the quantity has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "chart/ValueScale.h"

namespace pelmora {
namespace {

// AutoScale widens a low and a high to ends that suit a round step, TicksOf lists the ticks and
// TickLabel writes each one to suit that step; FixedScale keeps the ends it is given and chooses
// just the step. The table runs each span through tick limits from 3 to 14 and checks rules rather
// than exact scales, so a different step passes if it keeps them. The single tests after it pin
// exact values.
struct ScaleCase {
    const char* name;
    int decimals;  // the quantity's
    double low;
    double high;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

// For "12.45" the size is 5 and the dot is at 2, so 5 - 2 - 1 = 2 decimals.
int DecimalsOf(const std::string& label) {
    const auto dot = label.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(label.size() - dot - 1);
}

class ValueScaleRule : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ValueScaleRule, RoundDistinctLabelsNoFinerThanTheQuantity) {
    const ScaleCase& c = GetParam();
    for (int mostTicks = 3; mostTicks <= 14; ++mostTicks) {
        // All the limits run inside one test case, so this trace is what tells which of them
        // failed.
        SCOPED_TRACE("at most " + std::to_string(mostTicks) + " ticks");
        const ValueScale scale = AutoScale(c.low, c.high, c.decimals, mostTicks);
        EXPECT_LE(scale.low, c.low);
        EXPECT_GE(scale.high, c.high);
        // Together with the check on low, this pins an all-zero span to a start of exactly 0, so
        // it can widen upwards only.
        EXPECT_GE(scale.low, 0.0);
        const int m = scale.step.mantissa;
        EXPECT_TRUE(m == 1 || m == 2 || m == 5) << m;
        // With one decimal the exponent cannot go below -1, so a span of 0 to 0.01 gets a step of
        // at least 0.1.
        EXPECT_GE(scale.step.exponent, -c.decimals);
        const std::vector<double> ticks = TicksOf(scale);
        // A flat span such as 12.3 to 12.3 has to be widened to reach two ticks.
        EXPECT_GE(ticks.size(), 2u);
        EXPECT_LE(ticks.size(), static_cast<std::size_t>(mostTicks));
        std::set<std::string> seen;
        for (double tick : ticks) {
            const std::string label = TickLabel(tick, scale.step);
            EXPECT_TRUE(seen.insert(label).second) << "label " << label << " twice";
            EXPECT_LE(DecimalsOf(label), c.decimals) << label;
            // Reads the label back: 12.25 written as 12.2 at a step of 0.05 would be a whole step
            // out.
            EXPECT_NEAR(std::strtod(label.c_str(), nullptr), tick, scale.step.value() * 1e-6) << label;
            // A tick a hair below zero could be written as -0.0, which reads back as zero and
            // passes the check above.
            EXPECT_NE(label.front(), '-') << label;
        }
    }
}

// 0 to 65535 with 3 ticks shows the coarse end: a step of 20000 needs 0 to 80000, 5 ticks, while
// 50000 manages with 0, 50000 and 100000.
INSTANTIATE_TEST_SUITE_P(
    Spans, ValueScaleRule,
    ::testing::Values(
        ScaleCase{"volts_12_25_to_12_45", 1, 12.25, 12.45}, ScaleCase{"volts_flat_at_12_3", 1, 12.3, 12.3},
        ScaleCase{"volts_0_to_0_01", 1, 0.0, 0.01}, ScaleCase{"volts_0_to_60", 1, 0.0, 60.0},
        ScaleCase{"volts_59_9_to_60", 1, 59.9, 60.0}, ScaleCase{"volts_all_zero", 1, 0.0, 0.0},
        ScaleCase{"amps_all_zero", 2, 0.0, 0.0}, ScaleCase{"amps_0_to_0_01", 2, 0.0, 0.01},
        ScaleCase{"amps_9_99_to_10_01", 2, 9.99, 10.01}, ScaleCase{"amps_0_to_50", 2, 0.0, 50.0},
        ScaleCase{"amps_49_5_to_50", 2, 49.5, 50.0}, ScaleCase{"watts_0_to_3000", 2, 0.0, 3000.0},
        ScaleCase{"whole_0_to_1", 0, 0.0, 1.0}, ScaleCase{"whole_flat_at_1", 0, 1.0, 1.0},
        ScaleCase{"whole_0_to_65535", 0, 0.0, 65535.0}, ScaleCase{"whole_65530_to_65535", 0, 65530.0, 65535.0},
        ScaleCase{"whole_all_zero", 0, 0.0, 0.0}, ScaleCase{"degrees_24_to_26", 0, 24.0, 26.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueScale, TheIssuesVoltageReadsInTenthsOnce) {
    const ValueScale scale = AutoScale(12.25, 12.45, 1, 8);
    std::vector<std::string> labels;
    for (double tick : TicksOf(scale)) labels.push_back(TickLabel(tick, scale.step));
    // Both ends lie halfway between tenths and are rounded outwards: 12.25 down to 12.2, 12.45 up
    // to 12.5.
    EXPECT_EQ(labels, (std::vector<std::string>{"12.2", "12.3", "12.4", "12.5"}));
}

TEST(ValueScale, AChosenRangeKeepsItsEndsAndGetsTicksWithin) {
    const ValueScale scale = FixedScale(3.33, 7.77, 2, 6);
    EXPECT_DOUBLE_EQ(scale.low, 3.33);
    EXPECT_DOUBLE_EQ(scale.high, 7.77);
    // A step of 0.5 would put 9 ticks in the range, from 3.5 to 7.5, more than the 6 allowed.
    EXPECT_EQ(scale.step.value(), 1.0);
    EXPECT_EQ(TicksOf(scale), (std::vector<double>{4, 5, 6, 7}));
    EXPECT_EQ(FixedScale(5, 5.001, 2, 6).step.value(), 0.01);  // never finer than the quantity
}

TEST(ValueScale, AsManyTicksAsLabelsFitWithRoomBetween) {
    // 11 ticks leave 10 gaps of 40 in 400, twice the label size. 30 is less than one such gap and
    // still gets two ticks.
    EXPECT_EQ(TicksThatFit(400, 20), 11);
    EXPECT_EQ(TicksThatFit(30, 20), 2);
}

}  // namespace
}  // namespace pelmora
