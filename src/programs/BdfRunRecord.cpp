/*
 * Passes a program's run on to two members: the recorder writes the rows, events and metadata, and
 * the tally adds up what was drawn. Begin has to come first, because it starts the tally from the
 * counters at the start; Finish closes the tally and then hands its totals to the recorder.
 * Samples reach the tally through Count and the recorder through Sample, so a caller needs both
 * calls for each sample.
 */
#include "programs/BdfRunRecord.h"

#include "programs/DischargeSummary.h"
#include "records/NumberText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

BdfRunRecord::BdfRunRecord(const std::optional<std::string>& path, BdfMetadata facts,
                           LogRule log)
    : bdf(path, std::move(facts), log) {}

void BdfRunRecord::Begin(const StartState& atStart) {
    tally = ProgramTally(atStart.counters);
    bdf.Begin(atStart.load);
}

void BdfRunRecord::Finish(const std::optional<double>& offSeconds,
                          const std::optional<Measured>& atEnd) {
    // The closing counters and the time up to the switch-off go into the tally before its totals
    // are read below; otherwise the metadata would miss the last stretch.
    if (atEnd) tally.AddCounters({atEnd->counterAmpHours, atEnd->counterWattHours});
    if (offSeconds) tally.Finish(*offSeconds);
    bdf.Finish(offSeconds, atEnd, tally.AmpHours(), tally.WattHours());
}

void BdfRunRecord::Sample(const Reading& /*reading*/, const DischargeSample& sample,
                          const RunPlace& place, const std::optional<PulseResult>& pulse) {
    // An unread sample is passed on as an empty measurement; a resistance goes along only when a
    // pulse gave one.
    bdf.Sample(place, sample.measured, pulse ? pulse->ohms : std::nullopt);
}

void BdfRunRecord::Event(const RunPlace& place, const std::string& text) {
    bdf.Event(place, text);
}

void BdfRunRecord::StepEnded(const StepRecord& step, const RunPlace& place) {
    bdf.StepEnded(step);
    Event(place, "step " + std::to_string(step.count) + " (" + step.what + ") ends: " + step.why);
}

std::string BdfRunRecord::LiveText(const DischargeSample& sample, const RunPlace& place) const {
    std::string text = "step " + std::to_string(place.stepCount) + "  ";
    if (sample.measured) {
        const Measured& m = *sample.measured;
        text += FixedText(m.volts, 1) + " V  " + FixedText(m.amps, 2) + " A  ";
    } else {
        text += "no reading  ";
    }
    return text + ElapsedText(sample.seconds) + "  " + MilliampHoursText(tally.AmpHours()) +
           "  " + WattHoursText(tally.WattHours());
}

}  // namespace pelmora::ctl
