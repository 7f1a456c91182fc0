/*
 * Works out a battery's internal resistance from readings at two currents and puts the outcome
 * into words. The resistance and its uncertainty are set together, only once both readings exist
 * and the measured current has risen by at least 0.05 A. An early return leaves both empty and
 * gives its reason in why, so callers must test ohms before using it.
 */
#include "programs/InternalResistance.h"

#include "records/NumberText.h"

namespace pelmora::ctl {

std::string MilliohmsText(double ohms) {
    const double milliohms = ohms * 1000;
    // One decimal below 100 mΩ and none from there on: 0.0432 ohm reads 43.2, 0.15 ohm reads 150.
    return FixedText(milliohms, milliohms < 100 ? 1 : 0) + " mΩ";
}

PulseResult TwoCurrentResistance(const std::optional<PulseReading>& first,
                                 const std::optional<PulseReading>& second) {
    PulseResult result{first, second, std::nullopt, std::nullopt, ""};
    if (!first || !second) {
        result.why = std::string("no reading at the end of the ") +
                     (!first ? "first" : "second") + " current";
        return result;
    }
    const double step = second->amps - first->amps;
    // The set currents differ; measured ones this close mean the load did not follow.
    if (step < 0.05) {
        result.why = "the current did not rise: " + FixedText(first->amps, 2) + " A, then " +
                     FixedText(second->amps, 2) + " A";
        return result;
    }
    // 12.6 V at 1 A and 12.4 V at 5 A give 0.2 / 4 = 0.05 ohm, with 0.1 / 4 = 0.025 ohm of
    // uncertainty: a wider current step narrows it.
    result.ohms = (first->volts - second->volts) / step;
    result.resolutionOhms = kVoltsResolution / step;
    result.why = "R = " + MilliohmsText(*result.ohms) + " (±" +
                 MilliohmsText(*result.resolutionOhms) + " from the voltage's 0.1 V steps)";
    return result;
}

}  // namespace pelmora::ctl
