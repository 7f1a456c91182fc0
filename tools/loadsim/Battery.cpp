#include "loadsim/Battery.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmora::loadsim {
namespace {

// The curve V(d) = E0 + A·e^(-B·d) - G·d - K·d/(1-d) of the drawn fraction d: a quick fall of
// A at the start, a gentle slope G through the middle, and a polarisation term K that bends it
// into the knee and drives it down without limit as the battery empties. Fitted to 12.7 V
// full, 12.2 V at half, 11.0 V at 98 % and 8 V at 99.5 %.
constexpr double kE0 = 12.5;
constexpr double kA = 0.2;
constexpr double kB = 30.0;
constexpr double kG = 0.5;
constexpr double kK = 0.02;

double CurveVolts(double d) {
    return kE0 + kA * std::exp(-kB * d) - kG * d - kK * d / (1.0 - d);
}

// The integral of CurveVolts from 0 to d, for the energy.
double CurveIntegral(double d) {
    return kE0 * d + kA / kB * (1.0 - std::exp(-kB * d)) - kG * d * d / 2.0 -
           kK * (-d - std::log1p(-d));
}

// Within this fraction of the capacity the voltage barely moves, even at the knee.
constexpr double kSteadyFraction = 1e-4;

}  // namespace

double RestingVolts(double drawnFraction) {
    if (drawnFraction >= 1.0) return 0.0;
    return std::max(0.0, CurveVolts(std::max(0.0, drawnFraction)));
}

HeldCharge HeldAboveCutoff(const BatteryRating& battery, double amps, double cutoffVolts) {
    const double sag = amps * battery.resistanceOhms;
    const double target = cutoffVolts + sag;
    if (RestingVolts(0.0) <= target) return {};
    // The curve falls all the way, so the fraction at which it meets the target lies between.
    double full = 0.0;
    double empty = 1.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (full + empty) / 2.0;
        (CurveVolts(mid) > target ? full : empty) = mid;
    }
    const double d = full;
    return {battery.capacityAh * d, battery.capacityAh * (CurveIntegral(d) - sag * d)};
}

Battery::Battery(const BatteryRating& rating)
    : capacityAs(rating.capacityAh * 3600.0), resistanceOhms(rating.resistanceOhms) {}

SourceState Battery::state() const {
    return {RestingVolts(drawnFraction()), resistanceOhms};
}

void Battery::drain(double amps, double seconds) {
    drawnAs = std::min(capacityAs, drawnAs + amps * seconds);
}

double Battery::steadySeconds(double amps) const {
    if (amps <= 0) return std::numeric_limits<double>::infinity();
    return kSteadyFraction * capacityAs / amps;
}

}  // namespace pelmora::loadsim
