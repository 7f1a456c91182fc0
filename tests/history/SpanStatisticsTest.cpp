// Statistics over a stretch of readings: extremes and means of the readings in it, charge and
// energy integrated between joined readings, gaps left out and counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HistoryFixtures.h"
#include "history/SpanStatistics.h"

namespace pelmora {
namespace {

using test::kEveryMs;
using test::kStartMs;

constexpr std::size_t kVoltage = 0;
constexpr std::size_t kCurrent = 1;

std::int64_t At(double n) {
    return kStartMs + static_cast<std::int64_t>(n * kEveryMs);
}

// Readings 0 to 99 every 1.2 s at 12.0 V; the current in hundredths of an ampere by n.
SampleHistory Readings(std::uint16_t (*centiamps)(std::int64_t), std::int64_t gapFrom = -1,
                       std::int64_t gapTo = -1) {
    SampleHistory history;
    for (std::int64_t n = 0; n < 100; ++n) {
        if (n >= gapFrom && n < gapTo) continue;
        Sample s = test::Reading(n, n == 0 || n == gapTo);
        s.values[test::kVolts] = 120;
        s.values[test::kAmps] = centiamps(n);
        history.Append(s);
    }
    return history;
}

std::uint16_t TenAmps(std::int64_t) {
    return 1000;
}
std::uint16_t Ramp(std::int64_t n) {
    return static_cast<std::uint16_t>(100 * n);
}

struct IntegralCase {
    const char* name;
    SampleHistory history;
    double from;  // in readings
    double to;
    double chargeMah;
    double energyWh;
    std::int64_t gapMs;
};

void PrintTo(const IntegralCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<IntegralCase> IntegralCases() {
    const auto mah = [](double amps, double readings) { return amps * readings * kEveryMs / 3600.0; };
    return {
        {"constant_current_between_readings", Readings(TenAmps), 10, 60, mah(10, 50), mah(120, 50) / 1000, 0},
        {"constant_current_between_readings_cut", Readings(TenAmps), 10.5, 60.25, mah(10, 49.75),
         mah(120, 49.75) / 1000, 0},
        {"cursors_in_either_order", Readings(TenAmps), 60, 10, mah(10, 50), mah(120, 50) / 1000, 0},
        // The current runs from 10 A at reading 10 to 50 A at reading 50: a mean of 30 A.
        {"a_ramp_integrates_exactly", Readings(Ramp), 10, 50, mah(30, 40), mah(12 * 30, 40) / 1000, 0},
        // Readings 25 to 29 missing: from 24 to 30 nothing is known.
        {"a_gap_is_left_out", Readings(TenAmps, 25, 30), 10, 60, mah(10, 44), mah(120, 44) / 1000,
         6 * kEveryMs},
        {"beyond_the_last_reading_is_gap", Readings(TenAmps), 90, 110, mah(10, 9), mah(120, 9) / 1000,
         11 * kEveryMs},
        {"before_any_reading", Readings(TenAmps), -20, -10, 0, 0, 10 * kEveryMs},
    };
}

class SpanIntegrals : public ::testing::TestWithParam<IntegralCase> {};

TEST_P(SpanIntegrals, ChargeAndEnergyOverJoinedReadings) {
    const IntegralCase& c = GetParam();
    const SpanStatistics s = StatisticsOf(c.history, At(c.from), At(c.to));
    EXPECT_NEAR(s.chargeMah, c.chargeMah, 1e-6);
    EXPECT_NEAR(s.energyWh, c.energyWh, 1e-9);
    EXPECT_EQ(s.gapMs, c.gapMs);
    EXPECT_LE(s.fromMs, s.toMs);
}

INSTANTIATE_TEST_SUITE_P(Stretches, SpanIntegrals, ::testing::ValuesIn(IntegralCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpanStatistics, ExtremesAndMeansAreThoseOfTheReadingsWithinItsEndsIncluded) {
    const SampleHistory history = Readings(Ramp);
    const SpanStatistics s = StatisticsOf(history, At(10), At(20));
    EXPECT_EQ(s.readings, 11u);
    EXPECT_DOUBLE_EQ(s.quantities[kCurrent].lowest, 10.0);
    EXPECT_DOUBLE_EQ(s.quantities[kCurrent].highest, 20.0);
    EXPECT_DOUBLE_EQ(s.quantities[kCurrent].mean, 15.0);
    EXPECT_DOUBLE_EQ(s.quantities[kVoltage].lowest, 12.0);
    EXPECT_DOUBLE_EQ(s.quantities[kVoltage].mean, 12.0);
    const SpanStatistics between = StatisticsOf(history, At(10.25), At(10.75));
    EXPECT_EQ(between.readings, 0u);
    EXPECT_GT(between.chargeMah, 0.0);  // the line between two readings still counts
    EXPECT_FALSE(between.thinned);
}

TEST(SpanStatistics, SaysWhenThinnedReadingsAreWithin) {
    SampleHistory history({.fullResolution = 10, .thinRun = 4, .thinnedCapacity = 100});
    for (std::int64_t n = 0; n < 40; ++n) history.Append(test::Reading(n, n == 0));
    ASSERT_GT(history.thinnedCount(), 0u);
    EXPECT_TRUE(StatisticsOf(history, At(0), At(39)).thinned);
    EXPECT_FALSE(StatisticsOf(history, At(35), At(39)).thinned);
}

void ExpectSame(const SpanStatistics& a, const SpanStatistics& b) {
    EXPECT_EQ(a.readings, b.readings);
    EXPECT_EQ(a.gapMs, b.gapMs);
    EXPECT_EQ(a.thinned, b.thinned);
    EXPECT_DOUBLE_EQ(a.chargeMah, b.chargeMah);
    EXPECT_DOUBLE_EQ(a.energyWh, b.energyWh);
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        EXPECT_DOUBLE_EQ(a.quantities[q].lowest, b.quantities[q].lowest) << q;
        EXPECT_DOUBLE_EQ(a.quantities[q].highest, b.quantities[q].highest) << q;
        EXPECT_DOUBLE_EQ(a.quantities[q].mean, b.quantities[q].mean) << q;
    }
}

// Kept up to date reading by reading, a tally says what working it all out again says: while
// the stretch runs ahead of the newest reading, across a gap, past the stretch's end, and when
// thinning reaches into it.
TEST(SpanTally, ReadingByReadingAsWorkedOutAgain) {
    SampleHistory history({.fullResolution = 20, .thinRun = 4, .thinnedCapacity = 100});
    SpanTally tally(At(5.5), At(60.25));
    for (std::int64_t n = 0; n < 90; ++n) {
        if (n >= 30 && n < 34) continue;
        Sample s = test::Reading(n, n == 0 || n == 34);
        s.values[test::kAmps] = static_cast<std::uint16_t>(300 + 17 * (n % 7));
        history.Append(s);
        tally.Update(history);
        SCOPED_TRACE("after reading " + std::to_string(n));
        ExpectSame(tally.Result(), StatisticsOf(history, At(5.5), At(60.25)));
    }
    EXPECT_TRUE(tally.Result().thinned);
}

}  // namespace
}  // namespace pelmora
