#include "programs/ProgramTally.h"

#include <algorithm>

namespace pelmora::ctl {

namespace {

constexpr double kSecondsPerHour = 3600;

}  // namespace

void ProgramTally::AddCounters(const Counters& now) {
    counted.ampHours += CounterDifference(previous.ampHours, now.ampHours);
    counted.wattHours += CounterDifference(previous.wattHours, now.wattHours);
    // Has to move on with each call, or the next difference would count the same charge again.
    previous = now;
}

void ProgramTally::Add(const DischargeSample& sample) {
    endSeconds = std::max(endSeconds, sample.seconds);
    if (!sample.measured) return;
    const Measured& m = *sample.measured;
    const double amps = m.inputOn ? m.amps : 0;
    const PlotPoint point{sample.seconds, m.volts, amps};
    // The first sample's current is taken to have flowed since the program began.
    const PlotPoint before = last.value_or(PlotPoint{0, m.volts, amps});
    const double dt = point.seconds - before.seconds;
    ampSeconds += (amps + before.amps) / 2 * dt;
    wattSeconds += (m.volts * amps + before.volts * before.amps) / 2 * dt;
    last = point;
    points.push_back(point);
    const double drawnBefore = AmpHours();
    AddCounters({m.counterAmpHours, m.counterWattHours});
    voltAmpHours += (m.volts + before.volts) / 2 * (AmpHours() - drawnBefore);
    highestTemperature =
        std::max({highestTemperature.value_or(m.temperature1), m.temperature1, m.temperature2});
}

Counters ProgramTally::Integral() const {
    return {ampSeconds / kSecondsPerHour, wattSeconds / kSecondsPerHour};
}

double ProgramTally::AmpHours() const {
    return std::max(counted.ampHours, Integral().ampHours);
}

double ProgramTally::WattHours() const {
    // The load's whole watt-hours may stand a whole Wh ahead: never a limit or a total.
    return std::max(Integral().wattHours, voltAmpHours);
}

}  // namespace pelmora::ctl
