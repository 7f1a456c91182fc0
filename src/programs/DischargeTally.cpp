/*
 * Adds up a discharge sample by sample, from the load's counters and by integrating current and
 * power between readings. Add must get its samples in time order; Finish extends the integral to
 * the switch-off and closes the tally, after which further calls change nothing. The Drawn methods
 * combine the two ways at the moment they are asked.
 */
#include "programs/DischargeTally.h"

#include <algorithm>

namespace pelmora::ctl {

namespace {

constexpr double kSecondsPerHour = 3600;

}  // namespace

double CounterDifference(double atStart, double now) {
    // From 1.2 to 1.5 Ah gives 0.3 drawn; from 1.2 down to 0.1 gives 0.1.
    return now >= atStart ? now - atStart : now;
}

void DischargeTally::Add(const DischargeSample& sample) {
    if (finished || !sample.measured) return;
    const Measured& m = *sample.measured;
    // Taken before the sums and counters change, because the energy step below needs the charge
    // this sample added.
    const double drawnBefore = DrawnAmpHours();
    const double voltsBefore = last ? last->volts : m.volts;
    const PlotPoint point{sample.seconds, m.volts, m.amps};
    if (!last) {
        // The first sample's current is taken to have flowed since the input went on.
        ampSeconds += m.amps * sample.seconds;
        wattSeconds += m.volts * m.amps * sample.seconds;
        startVolts = m.volts;
    } else {
        // The mean of both ends times the gap: 1 A, then 2 A two seconds later, adds 3 A·s. Failed
        // reads are skipped, so the next good one bridges their gap.
        const double dt = sample.seconds - last->seconds;
        ampSeconds += (m.amps + last->amps) / 2 * dt;
        wattSeconds += (m.volts * m.amps + last->volts * last->amps) / 2 * dt;
    }
    last = point;
    points.push_back(point);
    endSeconds = sample.seconds;
    voltSum += m.volts;
    ++voltCount;
    latestCounters = Counters{m.counterAmpHours, m.counterWattHours};
    // From 12.0 to 11.8 V with 0.01 Ah drawn adds 11.9 × 0.01 = 0.119 Wh.
    voltAmpHours += (m.volts + voltsBefore) / 2 * (DrawnAmpHours() - drawnBefore);
    highestTemperature =
        std::max({highestTemperature.value_or(m.temperature1), m.temperature1, m.temperature2});
}

void DischargeTally::Finish(double seconds, const std::optional<Counters>& atEnd) {
    if (finished) return;
    finished = true;
    if (last && seconds > last->seconds) {
        ampSeconds += last->amps * (seconds - last->seconds);
        wattSeconds += last->volts * last->amps * (seconds - last->seconds);
    }
    endSeconds = std::max(endSeconds, seconds);
    if (atEnd) latestCounters = atEnd;
}

Counters DischargeTally::CounterDrawn() const {
    if (!latestCounters) return {};
    return {CounterDifference(start.ampHours, latestCounters->ampHours),
            CounterDifference(start.wattHours, latestCounters->wattHours)};
}

Counters DischargeTally::Integral() const {
    return {ampSeconds / kSecondsPerHour, wattSeconds / kSecondsPerHour};
}

double DischargeTally::DrawnAmpHours() const {
    return std::max(CounterDrawn().ampHours, Integral().ampHours);
}

double DischargeTally::DrawnWattHours() const {
    return std::max(Integral().wattHours, voltAmpHours);
}

std::optional<double> DischargeTally::MeanVolts() const {
    if (ampSeconds > 0) return wattSeconds / ampSeconds;
    if (voltCount > 0) return voltSum / voltCount;
    return std::nullopt;
}

}  // namespace pelmora::ctl
