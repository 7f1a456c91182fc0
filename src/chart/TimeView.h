#pragma once

// Which stretch of time the chart shows: one of the time windows, following the newest
// reading, or a stretch the operator dragged or zoomed to, which stays put. While following,
// the stretch stands still until the newest reading reaches its right edge, then moves on by
// a tenth of its width: redrawing the axes costs far more than extending a line.

#include <cstdint>

namespace pelmora {

enum class TimeWindow { OneMinute, TenMinutes, OneHour, All };

struct TimeRange {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    std::int64_t widthMs() const { return toMs - fromMs; }
    bool operator==(const TimeRange&) const = default;
};

class TimeView {
  public:
    // The narrowest stretch the chart shows, also when there is only one reading.
    static constexpr std::int64_t kNarrowestMs = 10'000;
    static constexpr std::int64_t kWidestMs = 400LL * 24 * 3600 * 1000;

    // Shows the newest stretch of that width, following.
    void Choose(TimeWindow window);
    // Follows the newest reading again with the width shown now.
    void Follow(TimeRange shown);
    // Freezes what is shown, new readings or not, until following again.
    void Pause(TimeRange shown);
    // Both stop following.
    void Pan(TimeRange shown, std::int64_t byMs);
    void Zoom(TimeRange shown, double factor, std::int64_t aroundMs);

    bool following() const { return following_; }
    bool paused() const { return paused_; }
    // The chosen time window; none once the operator zoomed.
    bool hasWindow() const { return hasWindow_; }
    TimeWindow window() const { return window_; }

    // What to show when the history runs from oldestMs to newestMs and shown is on the screen.
    TimeRange RangeFor(std::int64_t oldestMs, std::int64_t newestMs, TimeRange shown) const;

  private:
    TimeWindow window_ = TimeWindow::TenMinutes;
    bool hasWindow_ = true;
    bool following_ = true;
    bool paused_ = false;
    std::int64_t followWidthMs_ = 0;  // while following without a time window
    TimeRange fixed_;                 // while not following
};

}  // namespace pelmora
