#include "history/SpanStatistics.h"

#include <algorithm>
#include <utility>

namespace pelmora {
namespace {

constexpr std::size_t kVoltage = 0;
constexpr std::size_t kCurrent = 1;
static_assert(kQuantities[kVoltage].unit == "V" && kQuantities[kCurrent].unit == "A");

constexpr double kMsPerHour = 3.6e6;

// Integrates between two joined readings, as straight lines between them, over the part of
// their interval that lies within [from, to].
struct Integrals {
    double ampereMs = 0;
    double wattMs = 0;
    std::int64_t coveredMs = 0;

    void add(const Sample& a, const Sample& b, std::int64_t from, std::int64_t to) {
        const std::int64_t t0 = std::max(a.timeMs, from);
        const std::int64_t t1 = std::min(b.timeMs, to);
        if (t1 <= t0) return;
        const double width = static_cast<double>(b.timeMs - a.timeMs);
        const auto at = [&](std::size_t q, std::int64_t t) {
            const double share = width > 0 ? static_cast<double>(t - a.timeMs) / width : 0.0;
            return ValueOf(a, q) + share * (ValueOf(b, q) - ValueOf(a, q));
        };
        const auto power = [&](std::int64_t t) { return at(kVoltage, t) * at(kCurrent, t); };
        const double dt = static_cast<double>(t1 - t0);
        ampereMs += dt * (at(kCurrent, t0) + at(kCurrent, t1)) / 2;
        // V and I both run straight, so V·I is a parabola: Simpson's rule is exact for it.
        wattMs += dt * (power(t0) + 4 * power((t0 + t1) / 2) + power(t1)) / 6;
        coveredMs += t1 - t0;
    }
};

}  // namespace

SpanStatistics StatisticsOf(const SampleHistory& history, std::int64_t fromMs, std::int64_t toMs) {
    if (fromMs > toMs) std::swap(fromMs, toMs);
    SpanStatistics out;
    out.fromMs = fromMs;
    out.toMs = toMs;
    const std::size_t first = history.FirstAtOrAfter(fromMs);
    const std::size_t last = history.FirstAtOrAfter(toMs + 1);  // one past
    std::array<double, kQuantities.size()> sums{};
    for (std::size_t i = first; i < last; ++i) {
        const Sample& s = history[i];
        for (std::size_t q = 0; q < kQuantities.size(); ++q) {
            const double v = ValueOf(s, q);
            QuantityStatistics& qs = out.quantities[q];
            qs.lowest = i == first ? v : std::min(qs.lowest, v);
            qs.highest = i == first ? v : std::max(qs.highest, v);
            sums[q] += v;
        }
    }
    out.readings = last - first;
    for (std::size_t q = 0; q < kQuantities.size() && out.readings > 0; ++q) {
        out.quantities[q].mean = sums[q] / static_cast<double>(out.readings);
    }
    // The intervals that reach into the stretch: from the reading before it to the one after.
    Integrals integrals;
    const std::size_t from = first > 0 ? first - 1 : 0;
    const std::size_t to = std::min(last + 1, history.size());
    for (std::size_t i = from + 1; i < to; ++i) {
        if (!history[i].startsLine) integrals.add(history[i - 1], history[i], fromMs, toMs);
    }
    out.chargeMah = integrals.ampereMs / kMsPerHour * 1000;
    out.energyWh = integrals.wattMs / kMsPerHour;
    out.gapMs = (toMs - fromMs) - integrals.coveredMs;
    out.thinned = first < history.thinnedCount() && out.readings > 0;
    return out;
}

}  // namespace pelmora
