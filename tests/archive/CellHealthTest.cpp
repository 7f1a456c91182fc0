// The state of health, the fade and the bins against figures worked out by hand.
#include <gtest/gtest.h>

#include "archive/CellHealth.h"
#include "support/CaseName.h"

namespace pelmora::ctl {
namespace {

// Nanoseconds in a day; starting with a 64-bit factor keeps the product, 8.64e13, from overflowing
// an int.
constexpr std::int64_t kDay = 24LL * 3600 * 1000000000;

// The day gives both the id and the start time. The energy is just the charge at 3.7 V, to fill
// the field.
CellRunFigures RunOf(double ampHours, std::int64_t day, std::optional<double> ohms = {}) {
    return {"r" + std::to_string(day), "", day * kDay, ampHours, ampHours * 3.7, ohms};
}

// Rated 2.0 Ah; capacities 1.90, 1.805, 1.71 on days 0, 15 and 30 (each 5 % of the first
// less); resistances 40, 44, 48 mΩ.
TEST(CellHealthTest, ThreeRunsGiveTheHandWorkedFigures) {
    const CellHealth health = HealthOf(
        2.0, {RunOf(1.90, 0, 0.040), RunOf(1.805, 15, 0.044), RunOf(1.71, 30, 0.048)});
    ASSERT_EQ(health.rows.size(), 3u);
    const double rated[] = {95.0, 90.25, 85.5};
    const double first[] = {100.0, 95.0, 90.0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(health.rows[i].number, static_cast<int>(i + 1));
        // 1.805 Ah is 90.25 % of the rated 2.0 Ah but 95 % of the first run's 1.90 Ah.
        EXPECT_NEAR(health.rows[i].ratedPercent, rated[i], 1e-9) << i;
        EXPECT_NEAR(health.rows[i].firstPercent, first[i], 1e-9) << i;
    }
    ASSERT_TRUE(health.fadePercentPerRun);
    // The fade is measured on the percentages of the first run, 100, 95 and 90; on those of the
    // rated capacity it would be -4.75.
    EXPECT_NEAR(*health.fadePercentPerRun, -5.0, 1e-9);
    ASSERT_TRUE(health.fadePercentPer30Days);
    EXPECT_NEAR(*health.fadePercentPer30Days, -10.0, 1e-9);  // -5 % in 15 days
    ASSERT_TRUE(health.ohmsPerRun);
    EXPECT_NEAR(*health.ohmsPerRun, 0.004, 1e-12);
}

TEST(CellHealthTest, OneRunHasNoTrendAndRunsOfOneDayNoFadeByDate) {
    const CellHealth one = HealthOf(2.0, {RunOf(1.9, 0)});
    EXPECT_FALSE(one.fadePercentPerRun);
    EXPECT_FALSE(one.fadePercentPer30Days);
    EXPECT_FALSE(one.ohmsPerRun) << "no resistance was measured";
    // Two runs give a trend by number, but on one day their times span nothing, so a slope by date
    // would divide by zero.
    const CellHealth sameDay = HealthOf(2.0, {RunOf(1.9, 0), RunOf(1.8, 0)});
    EXPECT_TRUE(sameDay.fadePercentPerRun);
    EXPECT_FALSE(sameDay.fadePercentPer30Days);
    // No runs give no rows, and no error.
    EXPECT_TRUE(HealthOf(2.0, {}).rows.empty());
}

struct BinCase {
    double percent;
    std::size_t bin;
};

class GradeBinTest : public ::testing::TestWithParam<BinCase> {};

// 95,90,80: 95 and above, 90 to 95, 80 to 90, below 80; a limit belongs to the bin above.
TEST_P(GradeBinTest, FallsInItsBin) {
    // The bin is the index of the first limit reached: 94.99 misses 95 but reaches 90, so bin 1. A
    // value below all three gets 3, the number of limits.
    EXPECT_EQ(GradeBin(GetParam().percent, {95, 90, 80}), GetParam().bin);
}

// Each limit is tried exactly and just below, where a wrong comparison would show.
INSTANTIATE_TEST_SUITE_P(Limits, GradeBinTest,
                         ::testing::Values(BinCase{101, 0}, BinCase{95, 0}, BinCase{94.99, 1},
                                           BinCase{90, 1}, BinCase{89.9, 2}, BinCase{80, 2},
                                           BinCase{79.99, 3}, BinCase{0, 3}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in a case
                             // name, and std::to_string writes a decimal point, so the text goes
                             // through CaseName.
                             return test::CaseName(info.index,
                                                   std::to_string(info.param.percent) + "_bin" +
                                                       std::to_string(info.param.bin));
                         });

}  // namespace
}  // namespace pelmora::ctl
