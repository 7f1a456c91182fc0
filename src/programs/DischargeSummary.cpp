/*
 * Puts a tally into words: the summary of several lines, the one-line title and the charge and
 * energy texts that the live line uses too. Nothing is stored here, so the figures are those the
 * tally holds at the call. Before the tally's Finish they lack the stretch from the last sample to
 * the input going off.
 */
#include "programs/DischargeSummary.h"

#include <chrono>

#include "records/NumberText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

std::string VoltsText(const std::optional<double>& volts) {
    // A dash stands for a voltage no measured sample has supplied.
    return volts ? FixedText(*volts, 1) + " V" : "-";
}

}  // namespace

std::string MilliampHoursText(double ampHours) {
    const double mAh = ampHours * 1000;
    // One decimal below 100 mAh: 0.0012 Ah gives "1.2 mAh" and 0.25 Ah gives "250 mAh".
    return FixedText(mAh, mAh < 100 ? 1 : 0) + " mAh";
}

std::string WattHoursText(double wattHours) {
    // Two decimals below 10 Wh, one from there on.
    return FixedText(wattHours, wattHours < 10 ? 2 : 1) + " Wh";
}

std::string SummaryText(const DischargeTally& tally, const std::string& stopped) {
    // Counter and integral are shown side by side, unlike DrawnAmpHours, which returns only the
    // larger.
    const Counters counter = tally.CounterDrawn();
    const Counters integral = tally.Integral();
    const auto temperature = tally.HighestTemperature();
    return "stopped: " + stopped + "\n" + "duration: " + ElapsedText(tally.Seconds()) + "\n" +
           "capacity: " + FixedText(counter.ampHours * 1000, 0) + " mAh by the load's counter, " +
           MilliampHoursText(integral.ampHours) + " by our integral of I\n" +
           "energy: " + FixedText(counter.wattHours, 0) + " Wh by the load's counter, " +
           WattHoursText(integral.wattHours) + " by our integral of V·I\n" +
           "voltage: " + VoltsText(tally.StartVolts()) + " at the start, " +
           VoltsText(tally.MeanVolts()) + " mean, " + VoltsText(tally.EndVolts()) +
           " at the end\n" +
           "highest temperature: " + (temperature ? FixedText(*temperature, 0) + " °C" : "-") +
           "\n";
}

std::string SummaryTitle(const DischargeTally& tally, const std::string& what) {
    const Counters counter = tally.CounterDrawn();
    const Counters integral = tally.Integral();
    return what + ": " + FixedText(counter.ampHours * 1000, 0) + " mAh (" +
           MilliampHoursText(integral.ampHours) + " integrated), " +
           WattHoursText(integral.wattHours) + " in " + ElapsedText(tally.Seconds());
}

}  // namespace pelmora::ctl
