#include "loadsim/Source.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pelmora::loadsim {
namespace {

// Resting voltage of a 12 V lead-acid battery by state of charge; it collapses when flat.
constexpr std::array<std::pair<double, double>, 7> kRestingVolts{{
    {0.00, 0.0},
    {0.02, 10.5},
    {0.10, 11.31},
    {0.30, 11.75},
    {0.50, 12.06},
    {0.80, 12.42},
    {1.00, 12.7},
}};

constexpr double kLeadResistanceOhms = 0.01;

double RestingVolts(double stateOfCharge) {
    for (std::size_t i = 1; i < kRestingVolts.size(); ++i) {
        const auto [s1, v1] = kRestingVolts[i];
        if (stateOfCharge <= s1) {
            const auto [s0, v0] = kRestingVolts[i - 1];
            return v0 + (v1 - v0) * (stateOfCharge - s0) / (s1 - s0);
        }
    }
    return kRestingVolts.back().second;
}

}  // namespace

Battery::Battery(double capacityAh, double resistanceOhms)
    : capacityAs(capacityAh * 3600.0), remainingAs(capacityAs), resistanceOhms(resistanceOhms) {}

SourceState Battery::state() const {
    return {RestingVolts(std::clamp(stateOfCharge(), 0.0, 1.0)), resistanceOhms};
}

void Battery::drain(double amps, double seconds) {
    remainingAs = std::max(0.0, remainingAs - amps * seconds);
}

BenchSupply::BenchSupply(double volts, double currentLimitAmps)
    : volts(volts), currentLimitAmps(currentLimitAmps) {}

SourceState BenchSupply::state() const {
    return {volts, kLeadResistanceOhms, currentLimitAmps};
}

}  // namespace pelmora::loadsim
