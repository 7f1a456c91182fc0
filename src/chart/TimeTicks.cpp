/*
 * Places the ticks of a time axis and writes their labels. The width shown and the number of ticks
 * allowed pick a round step; the ticks are then counted in local time and turned back into epoch
 * milliseconds as they are stored. Each label is cut from the same local value by floor division,
 * so times before 1970 work as well. No state is kept between calls.
 */
#include "chart/TimeTicks.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace pelmora {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Must stay in ascending order: TimeStepFor returns the first step that is coarse enough.
constexpr std::array<std::int64_t, 22> kSteps{
    kSecond,     2 * kSecond,  5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute,     2 * kMinute,  5 * kMinute,  10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,       2 * kHour,    3 * kHour,    6 * kHour,    12 * kHour,   kDay,
    2 * kDay,    7 * kDay,     14 * kDay,    28 * kDay,
};

// Rounds down where plain division rounds toward zero: one millisecond before the epoch is day -1,
// not day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

struct Civil {
    int year;
    int month;
    int day;
};

// The calendar date of a day counted from 1970-01-01 (proleptic Gregorian).
Civil CivilFromDays(std::int64_t days) {
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last and doesn't
    // shift the months. Day 0 gives era 4, yoe 369, doy 306 and mp 10, which is 1970-01-01.
    days += 719468;
    const std::int64_t era = FloorDiv(days, 146097);
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a March-based year but belong to the next calendar year.
    const auto year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

std::string LabelOf(std::int64_t localMs, std::int64_t stepMs, bool withDate) {
    const std::int64_t day = FloorDiv(localMs, kDay);
    // From 0 to one millisecond short of a day, also for negative times, as day was rounded down.
    const std::int64_t inDay = localMs - day * kDay;
    const int h = static_cast<int>(inDay / kHour);
    const int m = static_cast<int>(inDay / kMinute % 60);
    const int s = static_cast<int>(inDay / kSecond % 60);
    std::array<char, 48> text{};
    if (stepMs < kMinute) {
        std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", h, m, s);
    } else {
        std::snprintf(text.data(), text.size(), "%02d:%02d", h, m);
    }
    // Copied out, because the buffer is used again for the date.
    std::string label = text.data();
    if (!withDate) return label;
    const Civil c = CivilFromDays(day);
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", c.year, c.month, c.day);
    // From a day on, the step makes the time of day redundant, so the date stands alone.
    return stepMs >= kDay ? std::string(text.data()) : std::string(text.data()) + ' ' + label;
}

}  // namespace

// A stretch holds at most widthMs / step + 1 ticks, the division rounded down. Ten minutes with 6
// ticks allow 5 intervals: 1 min gives 10, 2 min gives 5 and is taken.
std::int64_t TimeStepFor(std::int64_t widthMs, int mostTicks) {
    const std::int64_t intervals = std::max(mostTicks, 2) - 1;
    for (std::int64_t step : kSteps) {
        if (widthMs / step <= intervals) return step;
    }
    // Past the table, the step is rounded up to whole weeks: 400 days over 5 intervals is 80 days
    // each, so 12 weeks.
    const std::int64_t weeks = (widthMs / intervals + 7 * kDay - 1) / (7 * kDay);
    return std::max<std::int64_t>(weeks, 1) * 7 * kDay;
}

std::vector<TimeTick> TimeTicksFor(std::int64_t fromMs, std::int64_t toMs, std::int64_t offsetMs,
                                   int mostTicks) {
    std::vector<TimeTick> ticks;
    if (toMs <= fromMs) return ticks;
    const std::int64_t step = TimeStepFor(toMs - fromMs, mostTicks);
    // Steps of a day and more count from midnight; weeks from the epoch's Thursday, which is
    // as round as any other day.
    const std::int64_t firstLocal = (FloorDiv(fromMs + offsetMs - 1, step) + 1) * step;
    std::int64_t previousDay = 0;
    for (std::int64_t local = firstLocal; local - offsetMs <= toMs; local += step) {
        const std::int64_t day = FloorDiv(local, kDay);
        // The test for the first tick comes first, so previousDay isn't consulted before it holds
        // a real day.
        const bool withDate = ticks.empty() || day != previousDay || step >= kDay;
        ticks.push_back({local - offsetMs, LabelOf(local, step, withDate)});
        previousDay = day;
    }
    return ticks;
}

// At least two, as TimeStepFor needs one interval. 800 pixels with labels of 100 give 800 / 150,
// so 5.
int TimeTicksThatFit(double axisPixels, double labelPixels) {
    // A label and half as much space again; the first one may carry the date.
    return std::max(2, static_cast<int>(axisPixels / (1.5 * std::max(labelPixels, 1.0))));
}

}  // namespace pelmora
