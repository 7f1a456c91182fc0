/*
 * Decides which stretch of time the chart shows. Choose, Follow, Pause, Pan and Zoom only record
 * whether to follow and how wide; RangeFor turns that into a range and changes nothing. The caller
 * passes in the range on the screen each time, which lets RangeFor hand it back unchanged while it
 * still serves.
 */
#include "chart/TimeView.h"

#include <algorithm>
#include <cmath>

namespace pelmora {
namespace {

// All has no width of its own and gives 0; RangeFor deals with it before asking here.
std::int64_t WidthOf(TimeWindow window) {
    switch (window) {
        case TimeWindow::OneMinute:
            return 60'000;
        case TimeWindow::TenMinutes:
            return 600'000;
        case TimeWindow::OneHour:
            return 3'600'000;
        case TimeWindow::All:
            break;
    }
    return 0;
}

// While following, the newest reading stays within the last tenth of the stretch.
constexpr std::int64_t kLeadShare = 10;

std::int64_t Bounded(std::int64_t widthMs) {
    return std::clamp(widthMs, TimeView::kNarrowestMs, TimeView::kWidestMs);
}

}  // namespace

void TimeView::Choose(TimeWindow window) {
    window_ = window;
    hasWindow_ = true;
    following_ = true;
    paused_ = false;
}

void TimeView::Follow(TimeRange shown) {
    // After a zoom the width on the screen is kept. With a time window still chosen, as after
    // Pause or Pan, the window's own width comes back instead.
    if (!hasWindow_) followWidthMs_ = Bounded(shown.widthMs());
    following_ = true;
    paused_ = false;
}

void TimeView::Pause(TimeRange shown) {
    fixed_ = shown;
    following_ = false;
    paused_ = true;
}

// Leaves paused_ and the chosen window alone, so panning a paused chart keeps it paused.
void TimeView::Pan(TimeRange shown, std::int64_t byMs) {
    fixed_ = {shown.fromMs + byMs, shown.toMs + byMs};
    following_ = false;
}

void TimeView::Zoom(TimeRange shown, double factor, std::int64_t aroundMs) {
    const std::int64_t width =
        Bounded(std::llround(static_cast<double>(shown.widthMs()) * factor));
    // The moment under the pointer stays where it is.
    const double share = shown.widthMs() > 0 ? static_cast<double>(aroundMs - shown.fromMs) /
                                                   static_cast<double>(shown.widthMs())
                                             : 1.0;
    // Uses the bounded width, so the moment keeps its place even at the zoom limits. For 0 to
    // 600000, factor 0.5 around 450000, the share is 0.75 and the new range 225000 to 525000.
    const std::int64_t from = aroundMs - std::llround(share * static_cast<double>(width));
    fixed_ = {from, from + width};
    hasWindow_ = false;
    following_ = false;
}

TimeRange TimeView::RangeFor(std::int64_t oldestMs, std::int64_t newestMs,
                             TimeRange shown) const {
    if (!following_) return fixed_;
    if (hasWindow_ && window_ == TimeWindow::All) {
        // The same range is returned until a reading passes its right edge or the oldest one
        // changes. A history of 100 s gets 110 s, so the axes hold still for the next 10 s.
        if (shown.fromMs == oldestMs && newestMs <= shown.toMs) return shown;
        const std::int64_t span = std::max(newestMs - oldestMs + (newestMs - oldestMs) / kLeadShare,
                                           kNarrowestMs);
        return {oldestMs, oldestMs + span};
    }
    const std::int64_t width = hasWindow_ ? WidthOf(window_) : followWidthMs_;
    const std::int64_t lead = width / kLeadShare;
    // A ten-minute window has a lead of 60 s: it is kept while the newest reading lies in its last
    // 60 s. A newest reading before that, as after panning ahead, also moves the range.
    const bool stillAhead = newestMs <= shown.toMs && newestMs >= shown.toMs - lead;
    if (shown.widthMs() == width && stillAhead) return shown;
    return {newestMs + lead - width, newestMs + lead};
}

}  // namespace pelmora
