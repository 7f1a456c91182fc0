#include "history/SpanStatistics.h"

#include <algorithm>
#include <utility>

namespace pelmora {
namespace {

constexpr std::size_t kVoltage = 0;
constexpr std::size_t kCurrent = 1;
static_assert(kQuantities[kVoltage].unit == "V" && kQuantities[kCurrent].unit == "A");

constexpr double kMsPerHour = 3.6e6;

struct Integral {
    double ampereMs = 0;
    double wattMs = 0;
    std::int64_t coveredMs = 0;
};

// Between two joined readings the values run straight; integrated over the part of their
// interval within [from, to].
Integral Between(const Sample& a, const Sample& b, std::int64_t from, std::int64_t to) {
    const std::int64_t t0 = std::max(a.timeMs, from);
    const std::int64_t t1 = std::min(b.timeMs, to);
    if (t1 <= t0) return {};
    const double width = static_cast<double>(b.timeMs - a.timeMs);
    const auto at = [&](std::size_t q, std::int64_t t) {
        const double share = width > 0 ? static_cast<double>(t - a.timeMs) / width : 0.0;
        return ValueOf(a, q) + share * (ValueOf(b, q) - ValueOf(a, q));
    };
    const auto power = [&](std::int64_t t) { return at(kVoltage, t) * at(kCurrent, t); };
    const double dt = static_cast<double>(t1 - t0);
    // V and I both run straight, so V·I is a parabola: Simpson's rule is exact for it.
    return {dt * (at(kCurrent, t0) + at(kCurrent, t1)) / 2,
            dt * (power(t0) + 4 * power((t0 + t1) / 2) + power(t1)) / 6, t1 - t0};
}

}  // namespace

SpanTally::SpanTally(std::int64_t fromMs, std::int64_t toMs)
    : fromMs_(std::min(fromMs, toMs)), toMs_(std::max(fromMs, toMs)) {}

void SpanTally::Update(const SampleHistory& history) {
    const std::size_t thinned = history.thinnedCount();
    const bool thinnedIntoSpan =
        thinned != thinnedSeen_ && thinned > 0 && history[thinned - 1].timeMs >= fromMs_ && previous_;
    if (thinnedIntoSpan) *this = SpanTally(fromMs_, toMs_);
    thinnedSeen_ = thinned;
    if (done_) return;
    // From the reading before the stretch, which starts its first interval; readings come in
    // time order, so those after the last one taken are the ones later than it.
    std::size_t i = previous_ ? history.FirstAtOrAfter(previous_->timeMs + 1) : history.FirstAtOrAfter(fromMs_);
    if (!previous_ && i > 0) --i;
    for (; i < history.size() && !done_; ++i) take(history[i], i < thinned);
}

void SpanTally::take(const Sample& sample, bool thinned) {
    if (previous_ && !sample.startsLine) {
        const Integral part = Between(*previous_, sample, fromMs_, toMs_);
        ampereMs_ += part.ampereMs;
        wattMs_ += part.wattMs;
        coveredMs_ += part.coveredMs;
    }
    previous_ = sample;
    done_ = sample.timeMs > toMs_;
    if (sample.timeMs < fromMs_ || sample.timeMs > toMs_) return;
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        const double v = ValueOf(sample, q);
        QuantityStatistics& qs = sums_.quantities[q];
        qs.lowest = sums_.readings == 0 ? v : std::min(qs.lowest, v);
        qs.highest = sums_.readings == 0 ? v : std::max(qs.highest, v);
        totals_[q] += v;
    }
    ++sums_.readings;
    sums_.thinned = sums_.thinned || thinned;
}

SpanStatistics SpanTally::Result() const {
    SpanStatistics out = sums_;
    out.fromMs = fromMs_;
    out.toMs = toMs_;
    for (std::size_t q = 0; q < kQuantities.size() && out.readings > 0; ++q) {
        out.quantities[q].mean = totals_[q] / static_cast<double>(out.readings);
    }
    out.chargeMah = ampereMs_ / kMsPerHour * 1000;
    out.energyWh = wattMs_ / kMsPerHour;
    out.gapMs = (toMs_ - fromMs_) - coveredMs_;
    return out;
}

SpanStatistics StatisticsOf(const SampleHistory& history, std::int64_t fromMs, std::int64_t toMs) {
    SpanTally tally(fromMs, toMs);
    tally.Update(history);
    return tally.Result();
}

}  // namespace pelmora
