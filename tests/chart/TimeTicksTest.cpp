// The time axis' rule: ticks on round times of the local clock, the date at the first tick
// and at midnight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/TimeTicks.h"

namespace pelmora {
namespace {

// TimeTicksFor turns a stretch of UTC milliseconds and a local offset into labelled ticks, checked
// here against a table of expected labels; TimeStepFor, which chooses a spacing, is checked alone
// over many widths and tick limits. Ticks must lie within the stretch, both ends included, and
// rise strictly in time.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
// 2027-01-15 00:00:00 UTC
constexpr std::int64_t kMidnight = 1'800'000'000'000 - 1'800'000'000'000 % (24 * kHour);

struct TicksCase {
    const char* name;
    std::int64_t fromMs;
    std::int64_t toMs;
    // Added to UTC to get local time, so east is positive: 8 hours turn 00:20 UTC into the label
    // 08:20.
    std::int64_t offsetMs;
    int mostTicks;
    std::vector<std::string> labels;
};

// GoogleTest finds this through the namespace of the case; without it a failure would print the
// struct as raw bytes.
void PrintTo(const TicksCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeTicksRule : public ::testing::TestWithParam<TicksCase> {};

TEST_P(TimeTicksRule, LabelsRoundTimesWithTheDateWhereTheViewBeginsAndAtMidnight) {
    const TicksCase& c = GetParam();
    std::vector<std::string> labels;
    // One less than fromMs lets a tick fall exactly on the start, as 22:00 does in the midnight
    // case, and still count as later.
    std::int64_t previous = c.fromMs - 1;
    for (const TimeTick& tick : TimeTicksFor(c.fromMs, c.toMs, c.offsetMs, c.mostTicks)) {
        labels.push_back(tick.label);
        EXPECT_GE(tick.timeMs, c.fromMs);
        EXPECT_LE(tick.timeMs, c.toMs);
        EXPECT_GT(tick.timeMs, previous);
        previous = tick.timeMs;
    }
    EXPECT_EQ(labels, c.labels);
}

// The east case starts 1 ms after 08:10 local, so its first tick is 08:20, and ends 1 ms after
// 09:10, which keeps that tick. The west case runs from 22:00 to 02:00 local, so its new date
// belongs at 05:00 UTC and not at UTC midnight. An empty stretch gives no tick even on a round
// time.
INSTANTIATE_TEST_SUITE_P(
    Spans, TimeTicksRule,
    ::testing::Values(
        TicksCase{"a_minute_in_ten_seconds", kMidnight + 3 * kHour + 45 * kMinute + 17 * kSecond,
                  kMidnight + 3 * kHour + 46 * kMinute + 17 * kSecond, 0, 7,
                  {"2027-01-15 03:45:20", "03:45:30", "03:45:40", "03:45:50", "03:46:00", "03:46:10"}},
        TicksCase{"ten_minutes_in_two", kMidnight + 3 * kHour + 41 * kMinute + 5 * kSecond,
                  kMidnight + 3 * kHour + 51 * kMinute + 5 * kSecond, 0, 7,
                  {"2027-01-15 03:42", "03:44", "03:46", "03:48", "03:50"}},
        TicksCase{"an_hour_in_ten_minutes_east", kMidnight + 10 * kMinute + 1, kMidnight + 70 * kMinute + 1,
                  8 * kHour, 7, {"2027-01-15 08:20", "08:30", "08:40", "08:50", "09:00", "09:10"}},
        TicksCase{"across_midnight_shows_the_new_date", kMidnight - 2 * kHour, kMidnight + 2 * kHour, 0, 5,
                  {"2027-01-14 22:00", "23:00", "2027-01-15 00:00", "01:00", "02:00"}},
        TicksCase{"across_local_midnight_west", kMidnight + 3 * kHour, kMidnight + 7 * kHour, -5 * kHour, 3,
                  {"2027-01-14 22:00", "2027-01-15 00:00", "02:00"}},
        TicksCase{"days_are_dates", kMidnight - 36 * kHour, kMidnight + 60 * kHour, 0, 5,
                  {"2027-01-14", "2027-01-15", "2027-01-16", "2027-01-17"}},
        TicksCase{"seconds_when_narrow", kMidnight + 500, kMidnight + 10 * kSecond, 0, 6,
                  {"2027-01-15 00:00:02", "00:00:04", "00:00:06", "00:00:08", "00:00:10"}},
        TicksCase{"nothing_when_empty", kMidnight, kMidnight, 0, 6, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeTicks, StepsAreRoundAndKeepToTheMostTicks) {
    for (std::int64_t width : {5 * kSecond, 59 * kSecond, 10 * kMinute, 3 * kHour, 400 * 24 * kHour}) {
        for (int most = 2; most <= 12; ++most) {
            const std::int64_t step = TimeStepFor(width, most);
            // A stretch can hold one tick more than the whole steps in it: 60 s at 10 s has 6
            // steps and up to 7 ticks, hence most - 1.
            EXPECT_LE(width / step, most - 1) << width << " " << most;
            // 5 s with 12 ticks allowed would have room for steps under half a second, but a step
            // must stay a whole number of seconds.
            EXPECT_TRUE(step % kSecond == 0);
        }
    }
}

}  // namespace
}  // namespace pelmora
