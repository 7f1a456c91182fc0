/*
 * Describes a bench supply by its two fixed settings and a constant lead resistance, which costs
 * 0.1 V at 10 A.
 */
#include "loadsim/Source.h"

namespace pelmora::loadsim {
namespace {

constexpr double kLeadResistanceOhms = 0.01;

}  // namespace

BenchSupply::BenchSupply(double volts, double currentLimitAmps)
    : volts(volts), currentLimitAmps(currentLimitAmps) {}

SourceState BenchSupply::state() const {
    return {volts, kLeadResistanceOhms, currentLimitAmps};
}

}  // namespace pelmora::loadsim
