/*
 * Tests the end conditions of a step or loop against each sample and returns the first one met, in
 * the fixed order voltage, current, temperature, charge, energy, time. Samples carry totals since
 * the program started, so the progress passed at construction is subtracted to get the share of
 * this step or loop. Voltage and current levels need a run of samples, counted across calls, while
 * the others are met by a single one.
 */
#include "programs/EndCheck.h"

#include <algorithm>

#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

int Counted(bool holds, int run) {
    // A condition that is not set comes in as false, so its count stays at 0.
    return holds ? run + 1 : 0;
}

std::string OnSamples(int n) {
    return n == 1 ? "" : " on " + std::to_string(n) + " samples";
}

}  // namespace

std::optional<double> EndCheck::Deadline() const {
    if (!conditions.seconds) return std::nullopt;
    // A step that began at 100 s with a limit of 30 s gives 130, on the same clock as the samples.
    return start.seconds + *conditions.seconds;
}

std::optional<ConditionMet> EndCheck::Check(const ProgramSample& s) {
    const EndConditions& c = conditions;
    if (s.sample.measured) {
        const Measured& m = *s.sample.measured;
        // All three counts are updated before any return, so each run includes this sample
        // whichever condition is reported.
        below = Counted(c.voltageBelow && m.volts < *c.voltageBelow, below);
        above = Counted(c.voltageAbove && m.volts > *c.voltageAbove, above);
        weak = Counted(c.currentBelow && m.amps < *c.currentBelow, weak);
        // The text dereferences the optional limit, which relies on levelSamples being at least 1:
        // only then does a count that reached it prove that the limit is set.
        if (below >= levelSamples) {
            return ConditionMet{"voltage_below", "voltage " + FixedText(m.volts, 1) + " V below " +
                                                     LimitText(*c.voltageBelow) + " V" +
                                                     OnSamples(below)};
        }
        if (above >= levelSamples) {
            return ConditionMet{"voltage_above", "voltage " + FixedText(m.volts, 1) + " V above " +
                                                     LimitText(*c.voltageAbove) + " V" +
                                                     OnSamples(above)};
        }
        if (weak >= levelSamples) {
            return ConditionMet{"current_below", "current " + FixedText(m.amps, 2) + " A below " +
                                                     LimitText(*c.currentBelow) + " A" +
                                                     OnSamples(weak)};
        }
        // The hotter of the two sensors decides, without waiting for a run of samples.
        const double hottest = std::max(m.temperature1, m.temperature2);
        if (c.temperatureAbove && hottest > *c.temperatureAbove) {
            return ConditionMet{"temperature_above", "temperature " + FixedText(hottest, 0) +
                                                         " °C above " +
                                                         LimitText(*c.temperatureAbove) + " °C"};
        }
    }
    // From here on no measurement is needed, so these conditions can also be met on a failed read.
    // A start at 1.2 Ah and a total of 1.7 Ah make 0.5 Ah.
    const double ampHours = s.ampHours - start.ampHours;
    if (c.ampHours && ampHours >= *c.ampHours) {
        return ConditionMet{"charge", "charge " + FixedText(ampHours, 3) + " Ah reached " +
                                          LimitText(*c.ampHours) + " Ah"};
    }
    const double wattHours = s.wattHours - start.wattHours;
    if (c.wattHours && wattHours >= *c.wattHours) {
        return ConditionMet{"energy", "energy " + FixedText(wattHours, 2) + " Wh reached " +
                                          LimitText(*c.wattHours) + " Wh"};
    }
    // Met from the moment Deadline gives, that moment included.
    const double seconds = s.sample.seconds - start.seconds;
    if (c.seconds && seconds >= *c.seconds) {
        return ConditionMet{"time", "time " + FixedText(seconds, 1) + " s reached " +
                                        LimitText(*c.seconds) + " s"};
    }
    return std::nullopt;
}

}  // namespace pelmora::ctl
