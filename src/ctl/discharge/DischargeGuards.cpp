/*
 * Decides after each sample whether a discharge must stop, and says why in words. A sample is
 * compared with the limits, together with the charge and energy drawn so far, and every limit
 * reached adds a trip. Between calls it keeps the time of the last reading and the run of low
 * voltages, so samples must come once each and in time order.
 */
#include "ctl/discharge/DischargeGuards.h"

#include <algorithm>
#include <cstdio>

namespace pelmora::ctl {

namespace {

std::string Number(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "11.0" for 11, "10.55" for 10.55: the limit as the user gave it.
std::string Limit(double value) {
    std::string text = Number(value, 2);
    if (text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

// The order of the checks is a ranking: the discharge takes its status and stop reason from the
// first trip, so moving a check changes the outcome when two trip together.
std::vector<GuardTrip> DischargeGuards::Check(const GuardInput& input) {
    std::vector<GuardTrip> trips;
    const DischargeSample& s = input.sample;
    if (s.measured) {
        const Measured& m = *s.measured;
        lastReadSeconds = s.seconds;
        // The hotter of the two sensors counts, and the limit itself is still allowed.
        const double hottest = std::max(m.temperature1, m.temperature2);
        if (limits.maxTemperature && hottest > *limits.maxTemperature) {
            trips.push_back({Guard::Temperature, "temperature " + Number(hottest, 0) +
                                                     " °C above the limit of " +
                                                     Number(*limits.maxTemperature, 0) + " °C"});
        }
        // A voltage at or above the cutoff restarts the count, but a missed reading leaves it
        // alone. With a cutoff of 10.5 V on 3 samples, 10.4, 10.4, none, 10.3 trips on the last.
        lowSamples = m.volts < limits.cutoffVolts ? lowSamples + 1 : 0;
        if (lowSamples >= limits.cutoffSamples) {
            trips.push_back({Guard::Cutoff,
                             "voltage " + Number(m.volts, 1) + " V below the cutoff " +
                                 Limit(limits.cutoffVolts) + " V on " + std::to_string(lowSamples) +
                                 (lowSamples == 1 ? " sample" : " samples in a row")});
        }
        if (!m.inputOn) {
            trips.push_back({Guard::InputOff, "the load reports its input off"});
        }
    } else if (s.seconds - lastReadSeconds >= limits.linkGraceSeconds) {
        // Measured from the last good reading: with one at 12 s and a grace of 10 s, a miss at 22
        // s trips.
        trips.push_back(
            {Guard::LinkLost, "no reading for " + Number(s.seconds - lastReadSeconds, 1) +
                                  " s (link grace " + Limit(limits.linkGraceSeconds) + " s)"});
    }
    // The drawn totals and the time are checked on missed readings too, so a silent load does not
    // suspend these limits.
    if (limits.maxAmpHours && input.drawnAmpHours >= *limits.maxAmpHours) {
        trips.push_back({Guard::Capacity, "capacity " + Number(input.drawnAmpHours * 1000, 0) +
                                              " mAh reached the limit of " +
                                              Number(*limits.maxAmpHours * 1000, 0) + " mAh"});
    }
    if (limits.maxWattHours && input.drawnWattHours >= *limits.maxWattHours) {
        trips.push_back({Guard::Energy, "energy " + Number(input.drawnWattHours, 2) +
                                            " Wh reached the limit of " +
                                            Limit(*limits.maxWattHours) + " Wh"});
    }
    if (limits.maxSeconds && s.seconds >= *limits.maxSeconds) {
        trips.push_back({Guard::Time, "time " + Number(s.seconds, 1) + " s reached the limit of " +
                                          Limit(*limits.maxSeconds) + " s"});
    }
    return trips;
}

}  // namespace pelmora::ctl
