/*
 * Compares each sample with the limits and returns every guard that trips, with a line saying what
 * was seen against which limit. Two things are remembered between samples: the run of readings
 * below the cutoff and the time of the last successful read. One object therefore serves one
 * discharge, and its samples must come in time order.
 */
#include "programs/DischargeGuards.h"

#include <algorithm>

#include "programs/EndCheck.h"
#include "records/NumberText.h"

namespace pelmora::ctl {

std::string_view GuardName(Guard guard, GuardNaming naming) {
    struct Names {
        Guard guard;
        std::string_view key;
        std::string_view option;
    };
    static constexpr Names kNames[] = {
        {Guard::Temperature, "max_load_temperature", "--max-temp"},
        {Guard::Cutoff, "cutoff", "--cutoff"},
        {Guard::Capacity, "max_charge", "--max-ah"},
        {Guard::Energy, "max_energy", "--max-wh"},
        {Guard::Time, "max_time", "--max-time"},
        {Guard::InputOff, "", ""},  // not a limit of the user's: its text says it all
        {Guard::LinkLost, "link_grace", "--link-grace"},
    };
    // A guard missing from the table falls through to the plain word below, so a new guard needs
    // its own row.
    for (const Names& n : kNames) {
        if (n.guard == guard) return naming == GuardNaming::ProgramKey ? n.key : n.option;
    }
    return "guard";
}

std::vector<GuardTrip> DischargeGuards::Check(const GuardInput& input) {
    std::vector<GuardTrip> trips;
    const DischargeSample& s = input.sample;
    if (s.measured) {
        const Measured& m = *s.measured;
        // Starts at 0, so a link that is silent from the beginning is timed from when the input
        // went on.
        lastReadSeconds = s.seconds;
        const double hottest = std::max(m.temperature1, m.temperature2);
        if (limits.maxTemperature && hottest > *limits.maxTemperature) {
            trips.push_back({Guard::Temperature, "load temperature " + FixedText(hottest, 0) +
                                                     " °C above the limit of " +
                                                     FixedText(*limits.maxTemperature, 0) + " °C"});
        }
        // With a cutoff of 11.0 V the readings 10.9, 10.9, 11.0, 10.9 count 1, 2, 0, 1: a reading
        // at the cutoff itself ends the run. cutoffSamples must be at least 1, since a count of 0
        // would satisfy a limit of 0.
        lowSamples = m.volts < limits.cutoffVolts ? lowSamples + 1 : 0;
        if (lowSamples >= limits.cutoffSamples) {
            trips.push_back(
                {Guard::Cutoff, "voltage " + FixedText(m.volts, 1) + " V below the cutoff " +
                                    LimitText(limits.cutoffVolts) + " V on " +
                                    std::to_string(lowSamples) +
                                    (lowSamples == 1 ? " sample" : " samples in a row") + " (" +
                                    EffectiveBelow(limits.cutoffVolts) + ")"});
        }
        if (!m.inputOn) {
            trips.push_back({Guard::InputOff, "the load reports its input off"});
        }
    } else if (s.seconds - lastReadSeconds >= limits.linkGraceSeconds) {
        trips.push_back(
            {Guard::LinkLost, "no reading for " + FixedText(s.seconds - lastReadSeconds, 1) +
                                  " s (link grace " + LimitText(limits.linkGraceSeconds) + " s)"});
    }
    // The limits from here on need no reading, so they still end a discharge while the link is
    // down. They trip on reaching the limit, while temperature and cutoff must pass theirs.
    if (limits.maxAmpHours && input.drawnAmpHours >= *limits.maxAmpHours) {
        trips.push_back({Guard::Capacity, "capacity " + FixedText(input.drawnAmpHours * 1000, 0) +
                                              " mAh reached the limit of " +
                                              FixedText(*limits.maxAmpHours * 1000, 0) + " mAh"});
    }
    if (limits.maxWattHours && input.drawnWattHours >= *limits.maxWattHours) {
        trips.push_back({Guard::Energy, "energy " + FixedText(input.drawnWattHours, 2) +
                                            " Wh reached the limit of " +
                                            LimitText(*limits.maxWattHours) + " Wh"});
    }
    if (limits.maxSeconds && s.seconds >= *limits.maxSeconds) {
        trips.push_back({Guard::Time, "time " + FixedText(s.seconds, 1) +
                                          " s reached the limit of " +
                                          LimitText(*limits.maxSeconds) + " s"});
    }
    return trips;
}

}  // namespace pelmora::ctl
