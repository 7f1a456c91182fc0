// The samples a chart draws: all of them while they fit, the extremes of each column when
// they do not, and the lines broken where readings were missing.
#include <gtest/gtest.h>

#include <algorithm>

#include "../history/HistoryFixtures.h"
#include "chart/DisplaySamples.h"

namespace pelmora {
namespace {

using test::kEveryMs;
using test::kStartMs;
using test::kVolts;
using test::Reading;

// Histories of numbered readings are built and handed to SamplesToDraw with a time range and a
// column count, and what comes back is compared with what the history holds. Few samples must come
// back whole with a neighbour at each side; many must shrink to the extremes of each column.
// LinesOf then cuts the drawn samples at lineStarts, whose entries are indexes into samples, not
// reading numbers.
constexpr std::size_t kVoltage = 0;  // the first quantity

// Reading 0 starts a line whether or not breaks names it, so a history with any reading has a line
// start.
SampleHistory Readings(std::int64_t count, std::initializer_list<std::int64_t> breaks = {}) {
    SampleHistory history;
    for (std::int64_t n = 0; n < count; ++n) {
        const bool starts = n == 0 || std::find(breaks.begin(), breaks.end(), n) != breaks.end();
        history.Append(Reading(n, starts));
    }
    return history;
}

// The arguments are reading numbers turned into times, so they may also name moments at which the
// history has no reading.
TimeRange Between(std::int64_t firstReading, std::int64_t lastReading) {
    return {Reading(firstReading).timeMs, Reading(lastReading).timeMs};
}

TEST(SamplesToDraw, TakesEverySampleThatFitsWithOneBeyondEachEnd) {
    const SampleHistory history = Readings(30, {12});
    const DisplaySamples shown = SamplesToDraw(history, Between(5, 20), 800);
    // ASSERT rather than EXPECT, since front() and back() on an empty vector would be undefined.
    ASSERT_EQ(shown.samples.size(), 18u);  // readings 4 to 21
    EXPECT_EQ(shown.samples.front().timeMs, Reading(4).timeMs);
    EXPECT_EQ(shown.samples.back().timeMs, Reading(21).timeMs);
    // Index 8 is reading 12 counted from the first one drawn, reading 4: 12 - 4 = 8.
    EXPECT_EQ(shown.lineStarts, (std::vector<std::size_t>{0, 8}));  // reading 12 starts a line
}

TEST(SamplesToDraw, LinesAreTimeAndValueInTheQuantitysUnit) {
    const SampleHistory history = Readings(6, {3});
    const std::vector<QList<QPointF>> lines =
        LinesOf(SamplesToDraw(history, Between(0, 5), 800), kVoltage);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 3);
    ASSERT_EQ(lines[1].size(), 3);
    EXPECT_EQ(lines[0][0], QPointF(static_cast<qreal>(kStartMs), 10.0));  // 100 tenths of a volt
    // The second line holds readings 3, 4 and 5, so its third point is reading 5.
    EXPECT_EQ(lines[1][2], QPointF(static_cast<qreal>(Reading(5).timeMs), 10.5));
}

TEST(SamplesToDraw, ManySamplesBecomeTheExtremesOfEachColumn) {
    SampleHistory history;
    for (std::int64_t n = 0; n < 10'000; ++n) {
        Sample s = Reading(n, n == 0);
        // 7919 and 1000 share no factor, so the formula takes each value from 0 to 999 once in
        // 1000 readings, with neighbours 81 or 919 apart: 0, 919, 838.
        s.values[kVolts] = static_cast<std::uint16_t>((n * 7919) % 1000);  // scattered
        if (n == 6000) s.values[kVolts] = 5000;                            // one spike
        history.Append(s);
    }
    const int columns = 100;
    const TimeRange range = Between(0, 9999);
    const DisplaySamples shown = SamplesToDraw(history, range, columns);
    // Two samples a column, and one column more than asked for, because a sample exactly at toMs
    // divides out to column 100: at most 202.
    EXPECT_LE(shown.samples.size(), 2u * (columns + 1));
    EXPECT_EQ(shown.lineStarts, std::vector<std::size_t>{0});
    // The lowest reading of a column may come before or after the highest, so the pair has to be
    // put in time order or the line would run backwards.
    EXPECT_TRUE(std::is_sorted(shown.samples.begin(), shown.samples.end(),
                               [](const Sample& a, const Sample& b) { return a.timeMs < b.timeMs; }));
    // Each column shows the lowest and the highest reading that fell into it.
    const double columnMs = static_cast<double>(range.widthMs()) / columns;
    const auto columnOf = [&](const Sample& s) {
        return static_cast<int>(static_cast<double>(s.timeMs - range.fromMs) / columnMs);
    };
    for (int c = 0; c <= columns; ++c) {
        std::vector<std::uint16_t> held;
        std::vector<std::uint16_t> drawn;
        for (std::size_t i = 0; i < history.size(); ++i) {
            if (columnOf(history[i]) == c) held.push_back(history[i].values[kVolts]);
        }
        for (const Sample& s : shown.samples) {
            if (columnOf(s) == c) drawn.push_back(s.values[kVolts]);
        }
        // Column 100 may hold the last reading or, after rounding, nothing. The end iterator
        // min_element returns for an empty vector must not be dereferenced.
        if (held.empty()) continue;
        ASSERT_FALSE(drawn.empty()) << "column " << c;
        EXPECT_EQ(*std::min_element(drawn.begin(), drawn.end()),
                  *std::min_element(held.begin(), held.end())) << "column " << c;
        EXPECT_EQ(*std::max_element(drawn.begin(), drawn.end()),
                  *std::max_element(held.begin(), held.end())) << "column " << c;
    }
}

// A break one poll wide is far narrower than a column of a long view: drawn through. One that
// spans columns stays a break.
TEST(SamplesToDraw, BreaksNarrowerThanAColumnAreDrawnThrough) {
    SampleHistory history;
    for (std::int64_t n = 0; n < 10'000; ++n) {
        const std::int64_t at = n < 5000 ? n : n + 500;  // 500 readings missing at 5000
        // Readings 2000 and 5000 both start a line, but the first comes one reading after its
        // predecessor, while the second follows a gap of 501 readings' time, nearly five columns
        // of about 105 readings each.
        history.Append(Reading(at, n == 0 || n == 2000 || n == 5000));
    }
    const DisplaySamples shown = SamplesToDraw(history, Between(0, 10'499), 100);
    ASSERT_EQ(shown.lineStarts.size(), 2u);
    const Sample& secondLine = shown.samples[shown.lineStarts[1]];
    EXPECT_EQ(secondLine.timeMs, Reading(5500).timeMs);
    // Both edges of the break must be drawn at their own times, 4999 closing the first line and
    // 5500 opening the second, though neither need be an extreme of its column.
    EXPECT_EQ(shown.samples[shown.lineStarts[1] - 1].timeMs, Reading(4999).timeMs);
}

TEST(SamplesToDraw, NothingHeldDrawsNothing) {
    const SampleHistory history;
    const DisplaySamples shown = SamplesToDraw(history, {kStartMs, kStartMs + kEveryMs}, 800);
    EXPECT_TRUE(shown.samples.empty());
    EXPECT_TRUE(LinesOf(shown, kVoltage).empty());
}

}  // namespace
}  // namespace pelmora
