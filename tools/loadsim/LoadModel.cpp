#include "loadsim/LoadModel.h"

#include <algorithm>

namespace pelmora::loadsim {
namespace {

// Short enough that the battery's voltage barely moves within one step.
constexpr double kStepSeconds = 0.1;

}  // namespace

LoadModel::LoadModel(std::unique_ptr<Source> source) : source(std::move(source)) {}

OperatingPoint LoadModel::point() const {
    const SourceState s = source->state();
    if (!settings.inputOn) {
        return {s.openCircuitVolts, 0.0};
    }
    return SolveOperatingPoint(settings.mode, settings.set, s);
}

void LoadModel::advance(double seconds) {
    while (seconds > 0) {
        const double dt = std::min(seconds, kStepSeconds);
        step(dt);
        seconds -= dt;
    }
}

void LoadModel::step(double seconds) {
    const OperatingPoint p = point();
    const double watts = p.volts * p.amps;
    thermal.advance(watts, seconds);
    if (!settings.inputOn) return;
    source->drain(p.amps, seconds);
    capacityMahTotal += p.amps * seconds / 3.6;
    energyWhTotal += watts * seconds / 3600.0;
    runningSecondsTotal += seconds;
}

}  // namespace pelmora::loadsim
