#include "loadsim/OperatingPoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "loadsim/Ratings.h"

namespace pelmora::loadsim {
namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The smaller current at which the source line V = e - r·I delivers the power p.
double CurrentForPower(double e, double r, double p) {
    if (p <= 0) return 0;
    const double discriminant = e * e - 4 * r * p;
    if (discriminant < 0) return kUnbounded;
    return (e - std::sqrt(discriminant)) / (2 * r);
}

// The current the mode asks for, were the source free of any limit but its own resistance.
double DemandedAmps(RegulationMode mode, const SetValues& set, double e, double r) {
    switch (mode) {
        case RegulationMode::CC:
            return std::max(0.0, set.amps);
        case RegulationMode::CV:
            return e > set.volts ? (e - std::max(0.0, set.volts)) / r : 0.0;
        case RegulationMode::CW:
            return CurrentForPower(e, r, set.watts);
        case RegulationMode::CR:
            return e / (r + std::max(0.0, set.ohms));
    }
    return 0;
}

// Once the source holds its current limit, the load alone decides the voltage: CC and CW pull
// it down to nothing, CR sets I·R, CV holds its set value.
double VoltsAtSourceLimit(RegulationMode mode, const SetValues& set, double amps) {
    switch (mode) {
        case RegulationMode::CR:
            return amps * set.ohms;
        case RegulationMode::CV:
            return set.volts;
        case RegulationMode::CC:
        case RegulationMode::CW:
            break;
    }
    return 0;
}

}  // namespace

OperatingPoint SolveOperatingPoint(RegulationMode mode, const SetValues& set,
                                   const SourceState& source) {
    const double e = std::clamp(source.openCircuitVolts, 0.0, kMaxVolts);
    const double r = source.resistanceOhms;
    const double ceiling = std::min({kMaxAmps, CurrentForPower(e, r, kMaxWatts), e / r});
    const double amps = std::clamp(DemandedAmps(mode, set, e, r), 0.0, ceiling);
    const double limit = std::max(0.0, source.currentLimitAmps);
    if (amps <= limit) {
        return {e - r * amps, amps};
    }
    const double volts = std::clamp(VoltsAtSourceLimit(mode, set, limit), 0.0, e - r * limit);
    return {volts, limit};
}

}  // namespace pelmora::loadsim
