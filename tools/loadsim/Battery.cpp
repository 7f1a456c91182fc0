#include "loadsim/Battery.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmora::loadsim {
namespace {

// One cell's curve V(d) = E0 + A·e^(-B·d) - G·d - K·d/(1-d) of the drawn fraction d: a quick
// fall of A at the start, a gentle slope G through the middle, and a polarisation term K that
// bends it into the knee and drives it down without limit as the cell empties.
struct CellCurve {
    double e0;
    double a;
    double b;
    double g;
    double k;
};

// Six of these make 12.7 V full, 12.2 V at half, 11.0 V at 98 % and 8 V at 99.5 %.
constexpr CellCurve kLeadAcidCell{12.5 / 6, 0.2 / 6, 30.0, 0.5 / 6, 0.02 / 6};
// 4.2 V full, 3.9 V at a fifth, 3.7 V at half, 3.3 V at 95 % and 2.5 V near 99.4 %: a typical
// 18650 cell at 0.2 C.
constexpr CellCurve kLithiumIonCell{4.05, 0.15, 20.0, 0.69, 0.005};

const CellCurve& CurveOf(Chemistry chemistry) {
    return chemistry == Chemistry::LithiumIon ? kLithiumIonCell : kLeadAcidCell;
}

double CurveVolts(const CellCurve& c, double d) {
    return c.e0 + c.a * std::exp(-c.b * d) - c.g * d - c.k * d / (1.0 - d);
}

// The integral of CurveVolts from 0 to d, for the energy.
double CurveIntegral(const CellCurve& c, double d) {
    return c.e0 * d + c.a / c.b * (1.0 - std::exp(-c.b * d)) - c.g * d * d / 2.0 -
           c.k * (-d - std::log1p(-d));
}

// Within this fraction of the capacity the voltage barely moves, even at the knee.
constexpr double kSteadyFraction = 1e-4;
// Steps this much shorter than the time constant follow the relaxation closely even where the
// current depends on the voltage (CR, CW).
constexpr double kStepsPerTimeConstant = 50;

double TimeConstant(const BatteryRating& r) {
    return r.r1Ohms * r.c1Farads;
}

// The polarisation after seconds at a constant current, from where it stood.
double Relaxed(const BatteryRating& r, double from, double amps, double seconds) {
    const double tau = TimeConstant(r);
    const double settled = amps * r.r1Ohms;
    if (tau <= 0) return settled;
    return settled + (from - settled) * std::exp(-seconds / tau);
}

}  // namespace

double RestingVolts(double drawnFraction) {
    return RestingVolts(BatteryRating{}, drawnFraction);
}

double RestingVolts(const BatteryRating& battery, double drawnFraction) {
    if (drawnFraction >= 1.0) return 0.0;
    const double cell = CurveVolts(CurveOf(battery.chemistry), std::max(0.0, drawnFraction));
    return std::max(0.0, battery.cells * cell);
}

HeldCharge HeldAboveCutoff(const BatteryRating& battery, double amps, double cutoffVolts) {
    const CellCurve& curve = CurveOf(battery.chemistry);
    const double sag = amps * (battery.resistanceOhms + battery.r1Ohms);
    const double target = (cutoffVolts + sag) / battery.cells;
    const double first = std::clamp(battery.drawnAtStart, 0.0, 1.0);
    if (first >= 1.0 || CurveVolts(curve, first) <= target) return {};
    // The curve falls all the way, so the fraction at which it meets the target lies between.
    double full = first;
    double empty = 1.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (full + empty) / 2.0;
        (CurveVolts(curve, mid) > target ? full : empty) = mid;
    }
    const double drawn = full - first;
    const double energy =
        battery.cells * (CurveIntegral(curve, full) - CurveIntegral(curve, first)) - sag * drawn;
    return {battery.capacityAh * drawn, battery.capacityAh * energy};
}

double TwoCurrentOhms(const BatteryRating& battery, double i1, double t1, double i2, double t2) {
    const double atEndOfFirst = Relaxed(battery, 0.0, i1, t1);
    const double atEndOfSecond = Relaxed(battery, atEndOfFirst, i2, t2);
    return battery.resistanceOhms + (atEndOfSecond - atEndOfFirst) / (i2 - i1);
}

Battery::Battery(const BatteryRating& rating)
    : rating(rating),
      capacityAs(rating.capacityAh * 3600.0),
      drawnAs(std::clamp(rating.drawnAtStart, 0.0, 1.0) * capacityAs) {}

SourceState Battery::state() const {
    return {RestingVolts(rating, drawnFraction()) - polarisation, rating.resistanceOhms};
}

void Battery::drain(double amps, double seconds) {
    drawnAs = std::min(capacityAs, drawnAs + amps * seconds);
    polarisation = Relaxed(rating, polarisation, amps, seconds);
}

double Battery::steadySeconds(double amps) const {
    const double tau = TimeConstant(rating);
    const double relaxing = tau > 0 ? tau / kStepsPerTimeConstant
                                    : std::numeric_limits<double>::infinity();
    if (amps <= 0) return relaxing;
    return std::min(relaxing, kSteadyFraction * capacityAs / amps);
}

}  // namespace pelmora::loadsim
