// A run of samples reduced to the two that keep its envelope.
#include <gtest/gtest.h>

#include <vector>

#include "HistoryFixtures.h"
#include "history/Extremes.h"

namespace pelmora {
namespace {

using test::kAmps;
using test::kVolts;
using test::Reading;

// Each sample's index is the run's size before it is added, so times rise by 1200 ms. Only the
// voltage is replaced: Run({5, 1}) gives 5 at the start and 1 at 1200 ms after it.
std::vector<Sample> Run(std::initializer_list<std::uint16_t> volts) {
    std::vector<Sample> run;
    for (std::uint16_t v : volts) {
        Sample s = Reading(static_cast<std::int64_t>(run.size()));
        s.values[kVolts] = v;
        run.push_back(s);
    }
    return run;
}

// A run and what must be left of it: count samples, the first holding earlyVolts and the last
// lateVolts. With a count of 1 both describe the same sample.
struct ExtremesCase {
    const char* name;
    std::vector<Sample> run;
    std::size_t count;
    std::uint16_t earlyVolts;
    std::uint16_t lateVolts;
};

void PrintTo(const ExtremesCase& c, std::ostream* os) {
    *os << c.name;
}

class ReduceToExtremesTest : public ::testing::TestWithParam<ExtremesCase> {};

TEST_P(ReduceToExtremesTest, KeepsTheEnvelopeInTheOrderItCame) {
    const ExtremesCase& c = GetParam();
    const Extremes reduced = ReduceToExtremes(c.run.begin(), c.run.end());
    ASSERT_EQ(reduced.count, c.count);
    // Times and values are checked apart, as a kept sample needn't be one that was read: {5, 1, 8,
    // 6} leaves 1 at the time of the 5 and 8 at the time of the 6.
    EXPECT_EQ(reduced.samples[0].timeMs, c.run.front().timeMs);
    EXPECT_EQ(reduced.samples[0].values[kVolts], c.earlyVolts);
    EXPECT_EQ(reduced.samples[c.count - 1].timeMs, c.run.back().timeMs);
    EXPECT_EQ(reduced.samples[c.count - 1].values[kVolts], c.lateVolts);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReduceToExtremesTest,
    ::testing::Values(ExtremesCase{"one", Run({7}), 1, 7, 7},
                      ExtremesCase{"two_kept_as_they_are", Run({9, 3}), 2, 9, 3},
                      ExtremesCase{"rising", Run({1, 2, 3, 4, 5}), 2, 1, 5},
                      ExtremesCase{"falling", Run({5, 4, 3, 2, 1}), 2, 5, 1},
                      ExtremesCase{"peak_in_the_middle", Run({3, 9, 4, 5}), 2, 3, 9},
                      ExtremesCase{"dip_then_peak", Run({5, 1, 8, 6}), 2, 1, 8},
                      ExtremesCase{"flat", Run({4, 4, 4}), 2, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Each quantity keeps its own order: one may rise while another falls in the same run.
TEST(ReduceToExtremes, OrdersEachQuantityByItself) {
    std::vector<Sample> run;
    for (int n = 0; n < 6; ++n) run.push_back(Reading(n));
    // Over these six readings the voltage climbs from 100 to 105 while the current drops from
    // 50000 to 49995. The first kept sample must pair the lowest voltage with the highest current,
    // which one low-then-high order for both couldn't give.
    const Extremes reduced = ReduceToExtremes(run.begin(), run.end());
    ASSERT_EQ(reduced.count, 2u);
    EXPECT_EQ(reduced.samples[0].values[kVolts], run.front().values[kVolts]);
    EXPECT_EQ(reduced.samples[1].values[kVolts], run.back().values[kVolts]);
    EXPECT_EQ(reduced.samples[0].values[kAmps], run.front().values[kAmps]);
    EXPECT_EQ(reduced.samples[1].values[kAmps], run.back().values[kAmps]);
}

TEST(ReduceToExtremes, ARunWithABreakIsNotJoinedAcrossIt) {
    // Wherever the break falls within the run, both kept samples must start a line, so that
    // nothing is drawn between them.
    for (std::size_t at : {1u, 2u, 3u}) {
        std::vector<Sample> run{Reading(0, true), Reading(1), Reading(2), Reading(3)};
        run[at].startsLine = true;
        const Extremes reduced = ReduceToExtremes(run.begin(), run.end());
        EXPECT_TRUE(reduced.samples[0].startsLine) << "break at " << at;
        EXPECT_TRUE(reduced.samples[1].startsLine) << "break at " << at;
    }
    // No reading here starts a line, not even the first, so neither kept sample may.
    const std::vector<Sample> unbroken{Reading(0), Reading(1), Reading(2)};
    const Extremes reduced = ReduceToExtremes(unbroken.begin(), unbroken.end());
    EXPECT_FALSE(reduced.samples[0].startsLine);
    EXPECT_FALSE(reduced.samples[1].startsLine);
}

}  // namespace
}  // namespace pelmora
