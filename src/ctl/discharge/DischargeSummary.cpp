/*
 * Words the outcome of a discharge, as a block of lines and as a one-line title. Both take their
 * figures from a finished tally and show charge and energy by the load's counter beside our own
 * integral, so the two can be compared.
 */
#include "ctl/discharge/DischargeSummary.h"

#include <chrono>
#include <cstdio>

#include "ctl/Timestamp.h"

namespace pelmora::ctl {

namespace {

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A dash stands for a voltage the tally does not have, as when no sample was measured.
std::string VoltsText(const std::optional<double>& volts) {
    return volts ? Fixed(*volts, 1) + " V" : "-";
}

// Converts to the clock's own duration for ElapsedText; a fraction below one clock tick is cut
// off.
std::string DurationText(double seconds) {
    return ElapsedText(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

}  // namespace

std::string MilliampHoursText(double ampHours) {
    const double mAh = ampHours * 1000;
    // Small amounts get a decimal: 0.0425 Ah is "42.5 mAh", 1.25 Ah is "1250 mAh". The choice is
    // made before rounding, so 99.96 mAh prints as "100.0 mAh".
    return Fixed(mAh, mAh < 100 ? 1 : 0) + " mAh";
}

std::string WattHoursText(double wattHours) {
    // Likewise 9.5 gives "9.50 Wh" and 12.34 gives "12.3 Wh".
    return Fixed(wattHours, wattHours < 10 ? 2 : 1) + " Wh";
}

std::string SummaryText(const DischargeTally& tally, const std::string& stopped) {
    const Counters counter = tally.CounterDrawn();
    const Counters integral = tally.Integral();
    const auto temperature = tally.HighestTemperature();
    return "stopped: " + stopped + "\n" + "duration: " + DurationText(tally.Seconds()) + "\n" +
           "capacity: " + Fixed(counter.ampHours * 1000, 0) + " mAh by the load's counter, " +
           MilliampHoursText(integral.ampHours) + " by our integral of I\n" +
           "energy: " + Fixed(counter.wattHours, 0) + " Wh by the load's counter, " +
           WattHoursText(integral.wattHours) + " by our integral of V·I\n" +
           "voltage: " + VoltsText(tally.StartVolts()) + " at the start, " +
           VoltsText(tally.MeanVolts()) + " mean, " + VoltsText(tally.EndVolts()) +
           " at the end\n" +
           "highest temperature: " + (temperature ? Fixed(*temperature, 0) + " °C" : "-") + "\n";
}

// The energy here is the integral alone.
std::string SummaryTitle(const DischargeTally& tally, const std::string& what) {
    const Counters counter = tally.CounterDrawn();
    const Counters integral = tally.Integral();
    return what + ": " + Fixed(counter.ampHours * 1000, 0) + " mAh (" +
           MilliampHoursText(integral.ampHours) + " integrated), " +
           WattHoursText(integral.wattHours) + " in " + DurationText(tally.Seconds());
}

}  // namespace pelmora::ctl
