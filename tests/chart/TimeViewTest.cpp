// Which stretch of time the chart shows: the time windows, following, dragging and zooming.
#include <gtest/gtest.h>

#include "chart/TimeView.h"

namespace pelmora {
namespace {

constexpr std::int64_t kOldest = 1'000'000;
constexpr std::int64_t kNewest = 9'000'000;

struct WindowCase {
    const char* name;
    TimeWindow window;
    TimeRange range;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeWindowChoice : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TimeWindowChoice, ShowsTheNewestStretchOfItsWidth) {
    TimeView view;
    view.Choose(GetParam().window);
    EXPECT_TRUE(view.following());
    EXPECT_EQ(view.RangeFor(kOldest, kNewest), GetParam().range);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TimeWindowChoice,
    ::testing::Values(WindowCase{"one_minute", TimeWindow::OneMinute, {kNewest - 60'000, kNewest}},
                      WindowCase{"ten_minutes", TimeWindow::TenMinutes, {kNewest - 600'000, kNewest}},
                      WindowCase{"one_hour", TimeWindow::OneHour, {kNewest - 3'600'000, kNewest}},
                      WindowCase{"all", TimeWindow::All, {kOldest, kNewest}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeView, StartsFollowingTheLastTenMinutes) {
    const TimeView view;
    EXPECT_TRUE(view.following());
    EXPECT_EQ(view.RangeFor(kOldest, kNewest), (TimeRange{kNewest - 600'000, kNewest}));
}

TEST(TimeView, AllOfAShortHistoryIsStillAReadableStretch) {
    TimeView view;
    view.Choose(TimeWindow::All);
    EXPECT_EQ(view.RangeFor(kOldest, kOldest), (TimeRange{kOldest, kOldest + TimeView::kNarrowestMs}));
}

TEST(TimeView, ADragStaysWhereItWasPutUntilFollowingAgain) {
    TimeView view;
    view.Choose(TimeWindow::OneMinute);
    const TimeRange shown = view.RangeFor(kOldest, kNewest);
    view.Pan(shown, -30'000);
    EXPECT_FALSE(view.following());
    const TimeRange dragged{kNewest - 90'000, kNewest - 30'000};
    EXPECT_EQ(view.RangeFor(kOldest, kNewest + 5000), dragged);
    view.Follow(dragged);
    EXPECT_TRUE(view.following());
    EXPECT_EQ(view.RangeFor(kOldest, kNewest + 5000), (TimeRange{kNewest - 55'000, kNewest + 5000}));
}

TEST(TimeView, AZoomKeepsTheMomentUnderThePointerAndFollowsAtItsWidth) {
    TimeView view;
    const TimeRange shown = view.RangeFor(kOldest, kNewest);  // ten minutes
    const std::int64_t pointer = shown.fromMs + shown.widthMs() / 4;
    view.Zoom(shown, 0.5, pointer);
    EXPECT_FALSE(view.following());
    EXPECT_FALSE(view.hasWindow());
    const TimeRange zoomed = view.RangeFor(kOldest, kNewest);
    EXPECT_EQ(zoomed.widthMs(), 300'000);
    EXPECT_EQ(zoomed.fromMs + zoomed.widthMs() / 4, pointer);
    view.Follow(zoomed);
    EXPECT_EQ(view.RangeFor(kOldest, kNewest), (TimeRange{kNewest - 300'000, kNewest}));
}

TEST(TimeView, ZoomStopsAtTheNarrowestStretch) {
    TimeView view;
    view.Zoom({0, 20'000}, 0.01, 10'000);
    EXPECT_EQ(view.RangeFor(kOldest, kNewest).widthMs(), TimeView::kNarrowestMs);
}

}  // namespace
}  // namespace pelmora
