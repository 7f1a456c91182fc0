// The sample history: samples and breaks kept in order, thinning past the bound, lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "HistoryFixtures.h"
#include "history/LineContinuity.h"
#include "history/SampleHistory.h"

namespace pelmora {
namespace {

using test::kAmps;
using test::kEveryMs;
using test::kStartMs;
using test::kVolts;
using test::Reading;

constexpr SampleHistory::Bounds kSmall{.fullResolution = 10, .thinRun = 4, .thinnedCapacity = 12};

std::vector<Sample> Held(const SampleHistory& history) {
    std::vector<Sample> held;
    for (std::size_t i = 0; i < history.size(); ++i) held.push_back(history[i]);
    return held;
}

// True when a line joins two held samples with a break of the original ones between them.
bool JoinsAcrossABreak(const std::vector<Sample>& held, const std::vector<std::int64_t>& breaks) {
    for (std::size_t i = 1; i < held.size(); ++i) {
        if (held[i].startsLine) continue;
        for (std::int64_t at : breaks) {
            if (held[i - 1].timeMs < at && at <= held[i].timeMs) return true;
        }
    }
    return false;
}

// What the console hands on: a poll, and its reply unless it got lost; a silent stretch
// of polls makes a gap. Early on the voltage spikes once and dips once.
TEST(SampleHistory, KeepsASequenceWithAGapAndThinsItPastTheBound) {
    SampleHistory history(kSmall);
    LineContinuity continuity;
    std::vector<std::int64_t> sent;
    for (std::int64_t n = 0; n < 40; ++n) {
        const bool silent = n >= 20 && n < 23;  // three polls without a reply
        const bool lost = n == 30;              // one lost reply does not break the line
        if (silent || lost) continue;
        Sample s = Reading(n);
        s.startsLine = continuity.NextReadingStartsLine(s.timeMs);
        if (n == 5) s.values[kVolts] = 999;
        if (n == 7) s.values[kVolts] = 1;
        history.Append(s);
        sent.push_back(s.timeMs);
    }
    const std::vector<Sample> held = Held(history);

    // The newest ten stand as they came, joined across the lost reply.
    ASSERT_GE(held.size(), kSmall.fullResolution);
    const std::size_t recent = held.size() - kSmall.fullResolution;
    for (std::size_t k = 0; k < kSmall.fullResolution; ++k) {
        const std::int64_t n = (sent[sent.size() - kSmall.fullResolution + k] - kStartMs) / kEveryMs;
        EXPECT_EQ(held[recent + k].timeMs, Reading(n).timeMs);
        EXPECT_EQ(held[recent + k].values, Reading(n).values);
        EXPECT_FALSE(held[recent + k].startsLine);
    }
    // The older ones were thinned, to their extremes.
    EXPECT_LT(held.size(), sent.size());
    const auto hasVolts = [&](std::uint16_t v) {
        return std::any_of(held.begin(), held.end(),
                           [v](const Sample& s) { return s.values[kVolts] == v; });
    };
    EXPECT_TRUE(hasVolts(999));
    EXPECT_TRUE(hasVolts(1));
    // The first reading and the first after the silence start lines, and only they.
    EXPECT_TRUE(held.front().startsLine);
    EXPECT_EQ(std::count_if(held.begin() + 1, held.end(),
                            [](const Sample& s) { return s.startsLine; }),
              1);
    EXPECT_FALSE(JoinsAcrossABreak(held, {Reading(23).timeMs}));
}

TEST(SampleHistory, KeepsEverySampleAsItCameWithinTheFullResolution) {
    SampleHistory history(kSmall);
    for (std::int64_t n = 0; n < 10; ++n) history.Append(Reading(n, n == 4));
    ASSERT_EQ(history.size(), 10u);
    for (std::size_t i = 0; i < history.size(); ++i) {
        const Sample expected = Reading(static_cast<std::int64_t>(i), i == 4);
        EXPECT_EQ(history[i].timeMs, expected.timeMs);
        EXPECT_EQ(history[i].values, expected.values);
        EXPECT_EQ(history[i].startsLine, expected.startsLine);
    }
}

// However long it runs and however often the link breaks, the history stays bounded, in time
// order, and never draws a line across a gap.
TEST(SampleHistory, StaysBoundedOrderedAndBrokenWhereReadingsWereMissing) {
    SampleHistory history(kSmall);
    std::mt19937 random(3);
    std::bernoulli_distribution breaks(0.1);
    std::vector<std::int64_t> breakTimes;
    std::size_t most = 0;
    for (std::int64_t n = 0; n < 20'000; ++n) {
        const bool starts = n == 0 || breaks(random);
        if (starts) breakTimes.push_back(Reading(n).timeMs);
        history.Append(Reading(n, starts));
        most = std::max(most, history.size());
    }
    EXPECT_LE(most, kSmall.fullResolution + kSmall.thinRun + kSmall.thinnedCapacity);
    const std::vector<Sample> held = Held(history);
    EXPECT_TRUE(std::is_sorted(held.begin(), held.end(), [](const Sample& a, const Sample& b) {
        return a.timeMs < b.timeMs;
    }));
    EXPECT_EQ(held.front().timeMs, kStartMs);
    EXPECT_EQ(held.back().timeMs, Reading(19'999).timeMs);
    EXPECT_FALSE(JoinsAcrossABreak(held, breakTimes));
    // The oldest stretch is coarse but still holds the first reading's extremes.
    EXPECT_EQ(held.front().values[kVolts], Reading(0).values[kVolts]);
    EXPECT_EQ(held.front().values[kAmps], Reading(0).values[kAmps]);
}

TEST(SampleHistory, AClockThatGoesBackDoesNotReorderTheHistory) {
    SampleHistory history;
    history.Append(Reading(5));
    history.Append(Reading(2));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].timeMs, Reading(5).timeMs);
    EXPECT_EQ(history[1].values, Reading(2).values);
}

struct LookupCase {
    const char* name;
    std::int64_t atMs;
    std::size_t firstAtOrAfter;
    std::size_t nearest;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class SampleHistoryLookup : public ::testing::TestWithParam<LookupCase> {};

// Readings at 0, 1200 and 2400 ms after the start.
TEST_P(SampleHistoryLookup, FindsBySampleTime) {
    SampleHistory history;
    for (std::int64_t n = 0; n < 3; ++n) history.Append(Reading(n));
    const LookupCase& c = GetParam();
    EXPECT_EQ(history.FirstAtOrAfter(kStartMs + c.atMs), c.firstAtOrAfter);
    EXPECT_EQ(history.Nearest(kStartMs + c.atMs), c.nearest);
}

INSTANTIATE_TEST_SUITE_P(
    Times, SampleHistoryLookup,
    ::testing::Values(LookupCase{"before_the_first", -5000, 0, 0},
                      LookupCase{"on_the_first", 0, 0, 0},
                      LookupCase{"nearer_the_first", 599, 1, 0},
                      LookupCase{"halfway_takes_the_earlier", 600, 1, 0},
                      LookupCase{"nearer_the_second", 601, 1, 1},
                      LookupCase{"on_the_last", 2 * kEveryMs, 2, 2},
                      LookupCase{"after_the_last", 9000, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleHistory, AnEmptyHistoryHasNothingNear) {
    const SampleHistory history;
    EXPECT_EQ(history.FirstAtOrAfter(kStartMs), 0u);
    EXPECT_EQ(history.Nearest(kStartMs), 0u);
    EXPECT_TRUE(history.empty());
}

}  // namespace
}  // namespace pelmora
