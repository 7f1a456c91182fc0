/*
 * Turns the step records and the tally of a finished program into a text for a person and a JSON
 * object. Both forms take their totals from the same tally and their resistances from
 * Resistances(), so they differ in rounding and layout but not in what they count. A step's charge
 * and energy are differences between its start and end, because the progress in a record runs on
 * over the whole program.
 */
#include "programs/ProgramSummary.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "programs/DischargeSummary.h"
#include "records/JsonText.h"
#include "records/NumberText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

// Fills with spaces on the right up to the width; a longer text is kept whole and pushes its row
// out. The width counts bytes, so a character of two bytes in UTF-8 takes two places.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Texts go through JsonString() and numbers are passed bare. A step that starts at 1.25 Ah and
// ends at 1.75 Ah gives charge_Ah 0.5000.
std::string StepJson(const StepRecord& s) {
    return JsonObjectText({{"step_count", std::to_string(s.count)},
                       {"step_index", std::to_string(s.index)},
                       {"cycle_count", std::to_string(s.cycle)},
                       {"step", JsonString(s.what)},
                       {"start_s", FixedText(s.start.seconds, 3)},
                       {"end_s", FixedText(s.end.seconds, 3)},
                       {"end_reason", JsonString(s.end_key)},
                       {"end_text", JsonString(s.why)},
                       {"charge_Ah", FixedText(s.end.ampHours - s.start.ampHours, 4)},
                       {"energy_Wh", FixedText(s.end.wattHours - s.start.wattHours, 4)}});
}

// A missing value becomes a bare null, so a reader can tell it from a measured zero.
std::string Optional(const std::optional<double>& value, int decimals) {
    return value ? FixedText(*value, decimals) : "null";
}

// Takes an entry made by Resistances(), which ensures that the step has a pulse. Both parts of
// that pulse, first and second, must be present as well.
std::string ResistanceJson(const ResistanceAt& r) {
    const PulseResult& p = *r.step->pulse;
    return JsonObjectText({{"step_count", std::to_string(r.step->count)},
                           {"step_index", std::to_string(r.step->index)},
                           {"ohms", Optional(r.ohms, 5)},
                           {"uncertainty_ohms", FixedText(r.uncertaintyOhms, 5)},
                           {"below_resolution_ohms", Optional(r.belowOhms, 5)},
                           {"state_of_charge_percent", Optional(r.stateOfChargePercent, 1)},
                           {"drawn_Ah", FixedText(r.drawnAmpHours, 4)},
                           {"v1_V", FixedText(p.first->volts, 3)},
                           {"i1_A", FixedText(p.first->amps, 3)},
                           {"t1_s", FixedText(p.first->seconds, 2)},
                           {"readings1", std::to_string(p.first->readings)},
                           {"v2_V", FixedText(p.second->volts, 3)},
                           {"i2_A", FixedText(p.second->amps, 3)},
                           {"t2_s", FixedText(p.second->seconds, 2)},
                           {"readings2", std::to_string(p.second->readings)}});
}

// Needs ohms or, without it, belowOhms: a result below resolution is told by its upper bound
// instead of a value with its uncertainty.
std::string ResistanceText(const ResistanceAt& r) {
    std::string text = "  step " + std::to_string(r.step->count) + ": ";
    text += r.ohms ? MilliohmsText(*r.ohms) + " ± " + MilliohmsText(r.uncertaintyOhms)
                   : "below resolution (< " + MilliohmsText(*r.belowOhms) + " at these currents)";
    text += " at " + (r.stateOfChargePercent ? FixedText(*r.stateOfChargePercent, 0) + " %"
                                             : std::string("an unknown state of charge"));
    return text + " (" + FixedText(r.drawnAmpHours, 3) + " Ah drawn)\n";
}

}  // namespace

// The results keep pointers to the records in steps, so that vector must outlive them and stay
// unchanged while they are used.
std::vector<ResistanceAt> Resistances(const std::vector<StepRecord>& steps,
                                      const std::optional<double>& ratedAmpHours) {
    std::vector<ResistanceAt> found;
    for (const StepRecord& s : steps) {
        // The uncertainty is what marks a usable pulse. Testing ohms instead would lose the pulses
        // that found just a bound.
        if (!s.pulse || !s.pulse->uncertaintyOhms) continue;
        // The charge at the step's start, so what the pulse itself draws is left out.
        const double before = s.start.ampHours;
        std::optional<double> soc;
        // Counts down from 100 % at the program's start: with 50 Ah rated and 12.5 Ah drawn before
        // the pulse, 100 * (1 - 0.25) = 75 %. A rated capacity of zero leaves it unknown, which
        // also avoids dividing by zero.
        if (ratedAmpHours && *ratedAmpHours > 0) soc = 100 * (1 - before / *ratedAmpHours);
        found.push_back({&s, s.pulse->ohms, *s.pulse->uncertaintyOhms, s.pulse->belowOhms,
                         before, soc});
    }
    return found;
}

// The leading charge is the larger of the two figures in its brackets. The leading energy may
// match neither of its own, as the tally can take it from voltage times charge. The counter's
// charge is shown in mAh, so 1.234 Ah reads as 1234 mAh.
std::string ProgramSummaryText(const std::vector<StepRecord>& steps, const ProgramTally& tally,
                               const std::optional<double>& ratedAmpHours,
                               const std::string& stopped) {
    const Counters counter = tally.CounterDrawn();
    const Counters integral = tally.Integral();
    // Empty if no sample was measured; the text then shows a dash.
    const auto temperature = tally.HighestTemperature();
    std::string text = "stopped: " + stopped + "\n" + "duration: " + ElapsedText(tally.Seconds()) +
                       "\n" + "charge: " + FixedText(tally.AmpHours(), 3) + " Ah (" +
                       FixedText(counter.ampHours * 1000, 0) + " mAh by the load's counter, " +
                       MilliampHoursText(integral.ampHours) + " by our integral of I)\n" +
                       "energy: " + FixedText(tally.WattHours(), 2) + " Wh (" +
                       FixedText(counter.wattHours, 0) + " Wh by the load's counter, " +
                       WattHoursText(integral.wattHours) + " by our integral of V·I)\n" +
                       "highest temperature: " +
                       (temperature ? FixedText(*temperature, 0) + " °C" : "-") + "\n";
    text += "steps:\n";
    // One row per run of a step: a step inside a loop comes again with a new count but the same
    // index.
    for (const StepRecord& s : steps) {
        text += "  " + Padded(std::to_string(s.count), 4) + "#" +
                Padded(std::to_string(s.index), 3) + " cycle " + Padded(std::to_string(s.cycle), 3) +
                " " + Padded(s.what, 20) + " " + ElapsedText(s.start.seconds) + " to " +
                ElapsedText(s.end.seconds) + "  " +
                FixedText(s.end.ampHours - s.start.ampHours, 3) + " Ah  " +
                FixedText(s.end.wattHours - s.start.wattHours, 2) + " Wh  " + s.end_key + ": " +
                s.why + "\n";
    }
    // Without a usable pulse the whole section is left out, its heading included.
    const auto resistances = Resistances(steps, ratedAmpHours);
    if (!resistances.empty()) {
        text += std::string("internal resistance (state of charge by ") +
                (ratedAmpHours ? "the rated " + LimitText(*ratedAmpHours) + " Ah"
                               : "a capacity not given: [battery] capacity") +
                "):\n";
        for (const ResistanceAt& r : resistances) text += ResistanceText(r);
    }
    return text;
}

std::string VerdictSummaryText(const PassVerdict& verdict) {
    const auto lines = VerdictLines(verdict);
    // Empty without any lines, so that no heading stands alone.
    if (lines.empty()) return {};
    std::string text = "pass or fail ([pass]):\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

// The same totals as the text, with the counter's charge in Ah instead of mAh. The status is
// written as the caller gives it and is not worked out from the steps.
std::string ProgramSummaryJson(const std::vector<StepRecord>& steps, const ProgramTally& tally,
                               const std::optional<double>& ratedAmpHours,
                               const std::string& stopped, int status) {
    const Counters counter = tally.CounterDrawn();
    const Counters integral = tally.Integral();
    const auto temperature = tally.HighestTemperature();
    std::vector<std::string> stepItems;
    for (const StepRecord& step : steps) stepItems.push_back(StepJson(step));
    std::vector<std::string> resistanceItems;
    // The entries point into the caller's steps, which live until this function returns.
    for (const ResistanceAt& r : Resistances(steps, ratedAmpHours)) {
        resistanceItems.push_back(ResistanceJson(r));
    }
    return JsonObjectText({{"stopped", JsonString(stopped)},
                       {"exit_status", std::to_string(status)},
                       {"duration_s", FixedText(tally.Seconds(), 3)},
                       {"charge_Ah", FixedText(tally.AmpHours(), 4)},
                       {"energy_Wh", FixedText(tally.WattHours(), 4)},
                       {"counter_charge_Ah", FixedText(counter.ampHours, 3)},
                       {"integral_charge_Ah", FixedText(integral.ampHours, 4)},
                       {"counter_energy_Wh", FixedText(counter.wattHours, 0)},
                       {"integral_energy_Wh", FixedText(integral.wattHours, 4)},
                       {"highest_temperature_C", temperature ? FixedText(*temperature, 0) : "null"},
                       {"rated_capacity_Ah", ratedAmpHours ? ShortText(*ratedAmpHours) : "null"},
                       {"steps", JsonArrayText(stepItems)},
                       {"internal_resistances", JsonArrayText(resistanceItems)}}) +
           "\n";
}

}  // namespace pelmora::ctl
