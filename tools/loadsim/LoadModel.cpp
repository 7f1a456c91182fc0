#include "loadsim/LoadModel.h"

#include <algorithm>

namespace pelmora::loadsim {

LoadModel::LoadModel(std::unique_ptr<Source> source) : source(std::move(source)) {}

OperatingPoint LoadModel::point() const {
    const SourceState s = source->state();
    if (!settings.inputOn) {
        return {s.openCircuitVolts, 0.0};
    }
    return SolveOperatingPoint(settings.mode, settings.set, s);
}

// Within a step the source stands still, and the temperatures follow a constant power exactly:
// a step may be as long as the source stays steady at the current drawn.
void LoadModel::advance(double seconds) {
    while (seconds > 0) {
        const OperatingPoint p = point();
        const double dt = std::min(seconds, source->steadySeconds(p.amps));
        step(p, dt);
        seconds -= dt;
    }
}

void LoadModel::step(const OperatingPoint& p, double seconds) {
    const double watts = p.volts * p.amps;
    thermal.advance(watts, seconds);
    // With the input off nothing is drawn, but a battery's polarisation still relaxes.
    source->drain(settings.inputOn ? p.amps : 0.0, seconds);
    if (!settings.inputOn) return;
    capacityMahTotal += p.amps * seconds / 3.6;
    energyWhTotal += watts * seconds / 3600.0;
    runningSecondsTotal += seconds;
}

}  // namespace pelmora::loadsim
