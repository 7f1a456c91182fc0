// Which stretch of time the chart shows: the time windows, following, dragging and zooming.
#include <gtest/gtest.h>

#include "ChartProbes.h"
#include "chart/TimeView.h"

namespace pelmora {
namespace {

// The caller keeps the range on show and passes it back: RangeFor takes the oldest and newest
// reading times and the last range, and returns the next one. While the view follows, the newest
// reading can move the range; after Pan or Zoom it stays put until Follow. The two times here lie
// 8,000,000 ms apart, more than the one-hour window, so the fixed windows do not reach the oldest
// reading.
constexpr std::int64_t kOldest = 1'000'000;
constexpr std::int64_t kNewest = 9'000'000;
// Stands for no earlier answer, so that RangeFor has to work out a range afresh.
constexpr TimeRange kNothingShown{};

struct WindowCase {
    const char* name;
    TimeWindow window;
    std::int64_t widthMs;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeWindowChoice : public ::testing::TestWithParam<WindowCase> {};

// The newest reading stands a tenth of the width from the right edge, and the stretch stands
// still until it reaches the edge; then it moves on.
TEST_P(TimeWindowChoice, FollowsTheNewestReadingATenthAtATime) {
    TimeView view;
    view.Choose(GetParam().window);
    EXPECT_TRUE(view.following());
    const std::int64_t width = GetParam().widthMs;
    const TimeRange first = view.RangeFor(kOldest, kNewest, kNothingShown);
    // For one minute a tenth is 6,000, so the range runs from 8,946,000 to 9,006,000.
    EXPECT_EQ(first, (TimeRange{kNewest + width / 10 - width, kNewest + width / 10}));
    // A newest reading exactly on the right edge leaves the range alone. One millisecond more
    // moves it, for one minute to 8,952,001 up to 9,012,001.
    EXPECT_EQ(view.RangeFor(kOldest, kNewest + width / 10, first), first);
    const std::int64_t past = kNewest + width / 10 + 1;
    EXPECT_EQ(view.RangeFor(kOldest, past, first),
              (TimeRange{past + width / 10 - width, past + width / 10}));
}

INSTANTIATE_TEST_SUITE_P(Windows, TimeWindowChoice,
                         ::testing::Values(WindowCase{"one_minute", TimeWindow::OneMinute, 60'000},
                                           WindowCase{"ten_minutes", TimeWindow::TenMinutes, 600'000},
                                           WindowCase{"one_hour", TimeWindow::OneHour, 3'600'000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeView, StartsFollowingTenMinutes) {
    const TimeView view;
    EXPECT_TRUE(view.following());
    EXPECT_TRUE(view.hasWindow());
    EXPECT_EQ(view.window(), TimeWindow::TenMinutes);
    EXPECT_EQ(view.RangeFor(kOldest, kNewest, kNothingShown).widthMs(), 600'000);
}

TEST(TimeView, AllRunsFromTheOldestReadingAndGrowsWhenTheNewestReachesTheEdge) {
    TimeView view;
    view.Choose(TimeWindow::All);
    const TimeRange all = view.RangeFor(kOldest, kNewest, kNothingShown);
    // The margin is a tenth of the span of the readings: 8,000,000 / 10 puts the end at 9,800,000.
    EXPECT_EQ(all, (TimeRange{kOldest, kNewest + (kNewest - kOldest) / 10}));
    EXPECT_EQ(view.RangeFor(kOldest, all.toMs, all), all);
    const TimeRange grown = view.RangeFor(kOldest, all.toMs + 1, all);
    EXPECT_EQ(grown.fromMs, kOldest);
    // Strictly beyond the newest reading, since an end right on it would make the range grow again
    // at the next one.
    EXPECT_GT(grown.toMs, all.toMs + 1);
    // A single reading still gets a readable stretch.
    EXPECT_EQ(view.RangeFor(kOldest, kOldest, kNothingShown),
              (TimeRange{kOldest, kOldest + TimeView::kNarrowestMs}));
}

TEST(TimeView, ADragStaysWhereItWasPutUntilFollowingAgain) {
    TimeView view;
    view.Choose(TimeWindow::OneMinute);
    const TimeRange shown = view.RangeFor(kOldest, kNewest, kNothingShown);
    view.Pan(shown, -30'000);
    EXPECT_FALSE(view.following());
    // Ends at 8,976,000, short of the newest reading at 9,005,000, so a view that still followed
    // would move and fail the next check.
    const TimeRange dragged{shown.fromMs - 30'000, shown.toMs - 30'000};
    EXPECT_EQ(view.RangeFor(kOldest, kNewest + 5000, dragged), dragged);
    view.Follow(dragged);
    EXPECT_TRUE(view.following());
    // A drag shifts the range without changing its width, so the chosen window survives it and
    // following resumes at one minute.
    EXPECT_TRUE(view.hasWindow());
    const TimeRange followed = view.RangeFor(kOldest, kNewest + 5000, dragged);
    EXPECT_EQ(followed.widthMs(), 60'000);
    EXPECT_GE(followed.toMs, kNewest + 5000);
}

TEST(TimeView, AZoomKeepsTheMomentUnderThePointerAndFollowsAtItsWidth) {
    TimeView view;
    const TimeRange shown = view.RangeFor(kOldest, kNewest, kNothingShown);  // ten minutes
    // The range starts at 8,460,000, which puts the pointer at 8,610,000. After halving, a quarter
    // of 300,000 lies before it, so the start must be 8,535,000.
    const std::int64_t pointer = shown.fromMs + shown.widthMs() / 4;
    view.Zoom(shown, 0.5, pointer);
    EXPECT_FALSE(view.following());
    EXPECT_FALSE(view.hasWindow());
    // The range passed in is the one from before the zoom, so the result has to come from what
    // Zoom stored in the view.
    const TimeRange zoomed = view.RangeFor(kOldest, kNewest, shown);
    EXPECT_EQ(zoomed.widthMs(), 300'000);
    EXPECT_EQ(zoomed.fromMs + zoomed.widthMs() / 4, pointer);
    view.Follow(zoomed);
    EXPECT_EQ(view.RangeFor(kOldest, kNewest, zoomed),
              (TimeRange{kNewest + 30'000 - 300'000, kNewest + 30'000}));
}

TEST(TimeView, ZoomStopsAtTheNarrowestStretch) {
    TimeView view;
    // 20,000 ms times 0.01 would leave 200 ms, so the lower limit has to take over.
    view.Zoom({0, 20'000}, 0.01, 10'000);
    EXPECT_EQ(view.RangeFor(kOldest, kNewest, kNothingShown).widthMs(), TimeView::kNarrowestMs);
}

}  // namespace
}  // namespace pelmora
