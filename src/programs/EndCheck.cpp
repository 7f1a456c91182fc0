/*
 * Decides after each sample whether a step's end conditions are met, and returns the first that
 * holds with its text. Voltage, current and rate conditions must hold on a run of readings, for
 * which Check keeps one counter each; temperature, charge, energy and time end the step at once.
 * Charge, energy and time are measured from the step's start values, so one object belongs to one
 * step and sees its samples in order. A failed read leaves the counters alone, but charge, energy
 * and time are still checked.
 */
#include "programs/EndCheck.h"

#include <algorithm>

#include "programs/InternalResistance.h"
#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

// The new length of a run: one more while the condition holds, back to 0 on the first reading
// where it does not.
int Counted(bool holds, int run) {
    return holds ? run + 1 : 0;
}

std::string OnSamples(int n) {
    return n == 1 ? "" : " on " + std::to_string(n) + " samples";
}

constexpr std::size_t kMostRecent = 512;

// The slope of the straight line through the readings, V/s.
double Slope(const std::deque<std::pair<double, double>>& points) {
    // A least squares fit around the mean time and voltage. For 12.0, 11.9 and 11.8 V at 0, 1 and
    // 2 s, num is -0.2 and den is 2, giving -0.1 V/s.
    double st = 0, sv = 0;
    for (const auto& [t, v] : points) {
        st += t;
        sv += v;
    }
    const double n = static_cast<double>(points.size());
    const double mt = st / n, mv = sv / n;
    double num = 0, den = 0;
    for (const auto& [t, v] : points) {
        num += (t - mt) * (v - mv);
        den += (t - mt) * (t - mt);
    }
    // Readings that all share one time have no slope; 0 avoids the division by zero.
    return den > 0 ? num / den : 0;
}

std::string MillivoltsPerMinute(double voltsPerSecond) {
    // 60 seconds times 1000 millivolts: 0.0001 V/s reads as 6.0 mV/min.
    return FixedText(voltsPerSecond * 60000, 1) + " mV/min";
}

}  // namespace

std::string EffectiveBelow(double volts) {
    // Readings come in steps, so the first one below the limit stands for a voltage half a step
    // under it: 10.95 V for a limit of 11 V.
    return "a reading in 0.1 V steps below " + LimitText(volts) + " V: the voltage under " +
           FixedText(volts - kVoltsResolution / 2, 2) + " V";
}

std::string EffectiveAbove(double volts) {
    return "a reading in 0.1 V steps above " + LimitText(volts) + " V: the voltage over " +
           FixedText(volts + kVoltsResolution / 2, 2) + " V";
}

double RateWindowSeconds(double voltsPerSecond) {
    // The time in which the voltage moves two reading steps of 0.1 V at this rate, so that the
    // steps do not hide the slope: 0.001 V/s needs 200 s. The rate must be above 0.
    return 2 * 0.1 / voltsPerSecond;
}

std::optional<double> EndCheck::Deadline() const {
    if (!conditions.seconds) return std::nullopt;
    // On the same clock as the samples: a step that began at 120 s with a limit of 60 s ends at
    // 180 s.
    return start.seconds + *conditions.seconds;
}

std::optional<ConditionMet> EndCheck::Check(const ProgramSample& s) {
    const EndConditions& c = conditions;
    if (s.sample.measured) {
        const Measured& m = *s.sample.measured;
        // A condition that is not set keeps its counter at 0. The texts below rely on this when
        // they read the limit, so levelSamples must be at least 1.
        below = Counted(c.voltageBelow && m.volts < *c.voltageBelow, below);
        above = Counted(c.voltageAbove && m.volts > *c.voltageAbove, above);
        weak = Counted(c.currentBelow && m.amps < *c.currentBelow, weak);
        if (!firstVolts) firstVolts = m.volts;
        // The small allowance is for rounding: 12.0 - 11.9 comes out just under 0.1 and would miss
        // a drop of 0.1 V.
        dropped = Counted(c.voltageDrop && *firstVolts - m.volts >= *c.voltageDrop - 1e-9, dropped);
        std::optional<double> rate;
        if (c.voltageRateBelow) {
            const double window = RateWindowSeconds(*c.voltageRateBelow);
            recent.emplace_back(s.sample.seconds, m.volts);
            while (recent.size() > 1 && recent.front().first < s.sample.seconds - window) {
                recent.pop_front();
            }
            // A long window keeps every other reading rather than grow without bound.
            if (recent.size() > kMostRecent) {
                // Each erase moves the rest down by one, so the growing index hits every second
                // reading. Of 513 readings 257 stay, the oldest and the latest among them, and the
                // window keeps its span.
                for (std::size_t i = 1; i < recent.size(); ++i) recent.erase(recent.begin() + i);
            }
            // No rate is given before the step has lasted a full window, as a short stretch of
            // equal readings would look settled.
            const bool longEnough = s.sample.seconds - start.seconds >= window && recent.size() >= 3;
            if (longEnough) rate = std::abs(Slope(recent));
        }
        // Without a rate the run goes back to 0, so a full run means that this sample has a rate
        // and the text below can read it.
        settled = Counted(rate && *rate < *c.voltageRateBelow, settled);
        if (below >= levelSamples) {
            return ConditionMet{"voltage_below", "voltage " + FixedText(m.volts, 1) + " V below " +
                                                     LimitText(*c.voltageBelow) + " V" +
                                                     OnSamples(below) + " (" +
                                                     EffectiveBelow(*c.voltageBelow) + ")"};
        }
        if (above >= levelSamples) {
            return ConditionMet{"voltage_above", "voltage " + FixedText(m.volts, 1) + " V above " +
                                                     LimitText(*c.voltageAbove) + " V" +
                                                     OnSamples(above) + " (" +
                                                     EffectiveAbove(*c.voltageAbove) + ")"};
        }
        if (weak >= levelSamples) {
            return ConditionMet{"current_below", "current " + FixedText(m.amps, 2) + " A below " +
                                                     LimitText(*c.currentBelow) + " A" +
                                                     OnSamples(weak)};
        }
        if (dropped >= levelSamples) {
            return ConditionMet{"voltage_drop", "voltage " + FixedText(m.volts, 1) + " V, " +
                                                    FixedText(*firstVolts - m.volts, 1) +
                                                    " V below the step's first " +
                                                    FixedText(*firstVolts, 1) + " V" +
                                                    OnSamples(dropped)};
        }
        if (settled >= levelSamples) {
            return ConditionMet{"voltage_rate_below",
                                "voltage changing by " + MillivoltsPerMinute(*rate) + ", below " +
                                    MillivoltsPerMinute(*c.voltageRateBelow) + " over the last " +
                                    FixedText(RateWindowSeconds(*c.voltageRateBelow), 0) + " s" +
                                    OnSamples(settled)};
        }
        const double hottest = std::max(m.temperature1, m.temperature2);
        // Not counted over samples: a single reading above the limit ends the step.
        if (c.temperatureAbove && hottest > *c.temperatureAbove) {
            return ConditionMet{"load_temperature_above", "load temperature " + FixedText(hottest, 0) +
                                                         " °C above " +
                                                         LimitText(*c.temperatureAbove) + " °C"};
        }
    }
    // The sample carries the running total, from which the step's own share is taken: 2.5 Ah now
    // and 2.0 Ah at its start make 0.5 Ah.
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
    const double seconds = s.sample.seconds - start.seconds;
    if (c.seconds && seconds >= *c.seconds) {
        return ConditionMet{"time", "time " + FixedText(seconds, 1) + " s reached " +
                                        LimitText(*c.seconds) + " s"};
    }
    return std::nullopt;
}

}  // namespace pelmora::ctl
