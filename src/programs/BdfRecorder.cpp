/*
 * Turns a run's samples, events and step ends into table rows and a metadata document, for files,
 * for a sink, or for both. Sample asks the log rule whether a row is due and otherwise holds the
 * sample back in skipped, so that StepEnded or Finish can still write it as the last of its step.
 * Calls come in the run's order: Begin, the samples, events and step ends, Finish, then Ended. A
 * sink is held by pointer and must outlive these calls.
 */
#include "programs/BdfRecorder.h"

#include <cmath>

#include "master/ExitStatus.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

BdfStep BdfStepOf(const StepRecord& step) {
    auto [kind, value] = BdfStepKindAndValue(step.what);
    // Filled by position, so the order here has to follow the fields of BdfStep.
    BdfStep s{step.count,
              step.index,
              step.cycle,
              std::move(kind),
              std::move(value),
              step.start.seconds,
              step.end.seconds,
              step.end_key,
              step.why,
              std::nullopt,
              std::nullopt};
    if (step.pulse) {
        s.ohms = step.pulse->ohms;
        s.ohmsUncertainty = step.pulse->uncertaintyOhms;
    }
    return s;
}

BdfRecorder::BdfRecorder(const std::optional<std::string>& csvPath, BdfMetadata facts,
                         LogRule log)
    : file(csvPath, BdfCsvHeaderLine()), metadata(std::move(facts)), log(log) {
    // Without a path jsonPath stays empty, and WriteMetadata then serves just the sink.
    if (!csvPath) return;
    jsonPath = BdfMetadataPath(*csvPath);
    if (auto cannot = CannotReplace(*jsonPath)) throw CtlFailure(ExitStatus::OutputFailed, *cannot);
}

void BdfRecorder::Begin(const BdfLoad& load) {
    // Load and start time are set before WriteMetadata, so that the first document already holds
    // them.
    metadata.load = load;
    metadata.start = std::chrono::system_clock::now();
    file.Begin();
    if (also != nullptr) also->Begin(load);
    WriteMetadata();
}

void BdfRecorder::Sample(const RunPlace& place, const std::optional<Measured>& measured,
                         const std::optional<double>& ohms) {
    if (!measured) return;
    BdfRow row;
    row.testSeconds = place.seconds;
    row.time = place.time;
    row.volts = measured->volts;
    row.dischargeAmps = measured->amps;
    // The counts in the table start at 1, so a sample at count 0 goes under 1.
    row.cycleCount = std::max(1, place.cycleCount);
    row.stepCount = std::max(1, place.stepCount);
    row.dischargedAmpHours = place.ampHours;
    row.dischargedWattHours = place.wattHours;
    row.ohms = ohms;
    const LoadTemperatures temperatures{measured->temperature1, measured->temperature2};
    if (Due(row)) {
        Write(row, temperatures);
    } else {
        // Replaces the sample held before, so at most the newest one left out is kept.
        skipped.emplace(row, temperatures);
    }
}

bool BdfRecorder::Due(const BdfRow& row) const {
    // Due whatever the thresholds: every row when there is no rule, the first row, the first of a
    // step, and one with a resistance.
    if (!log.Any() || !last || last->stepCount != row.stepCount || row.ohms) return true;
    // One threshold reached is enough, counted from the last row written and not the last sample.
    // The 1e-9 absorbs rounding: for a rule of 0.1 s, 0.3 - 0.2 comes out just below 0.1 and would
    // miss its row.
    return (log.seconds && row.testSeconds - last->testSeconds >= *log.seconds - 1e-9) ||
           (log.volts && std::abs(row.volts - last->volts) >= *log.volts - 1e-9) ||
           (log.ampHours &&
            std::abs(row.dischargedAmpHours - last->dischargedAmpHours) >= *log.ampHours - 1e-9);
}

// The Step Index counts the data points written in the step.
void BdfRecorder::Write(BdfRow row, const LoadTemperatures& temperatures) {
    row.stepIndex = last && last->stepCount == row.stepCount ? last->stepIndex + 1 : 1;
    file.Line(BdfCsvLine(row));
    if (also != nullptr) also->Row(row, temperatures);
    last = row;
    // Cleared last, because the temperatures passed in may be a reference into skipped itself.
    skipped.reset();
}

void BdfRecorder::Event(const RunPlace& place, const std::string& text) {
    metadata.events.push_back({place.seconds, place.time, text});
    if (also != nullptr) also->Event(place.seconds, place.time, text);
    // A run killed after this still leaves its events beside its table.
    WriteMetadata();
}

// Has to come before the next step's first sample, whose row would clear the one held back.
void BdfRecorder::StepEnded(const StepRecord& step) {
    // A step's last sample is a row whatever the rule.
    if (skipped) Write(skipped->first, skipped->second);
    metadata.steps.push_back(BdfStepOf(step));
}

void BdfRecorder::Finish(const std::optional<double>& offSeconds,
                         const std::optional<Measured>& after, double ampHours,
                         double wattHours) {
    if (skipped) Write(skipped->first, skipped->second);
    // An end row needs the time of the off, a reading after it and an earlier row to build on.
    if (!offSeconds || !after || !last) return;
    BdfRow row = *last;
    // Test time must not run backwards: with the last row at 120.4 s and the off at 120.1 s, the
    // end row says 120.4.
    row.testSeconds = std::max(*offSeconds, last->testSeconds);
    row.time = std::chrono::system_clock::now();
    row.volts = after->volts;
    row.dischargeAmps = after->amps;
    // This row bypasses Write, so its index is counted on here: after 57 comes 58.
    ++row.stepIndex;
    row.dischargedAmpHours = ampHours;
    row.dischargedWattHours = wattHours;
    // The copied resistance belongs to the earlier sample and was not measured again.
    row.ohms.reset();
    file.Line(BdfCsvLine(row));
    if (also != nullptr) also->Row(row, {after->temperature1, after->temperature2});
    last = row;
}

void BdfRecorder::Ended(int exitStatus, const std::string& stopped) {
    metadata.exitStatus = exitStatus;
    metadata.stopped = stopped;
    WriteMetadata();
}

void BdfRecorder::WriteMetadata() {
    const std::string json = BdfMetadataJson(metadata);
    // The sink comes first, so it gets the document without a file and after a failed write too.
    if (also != nullptr) also->Metadata(json);
    // After one failure the file is not tried again, which keeps the first reason for Failure.
    if (!jsonPath || jsonFailure) return;
    jsonFailure = ReplaceWholeFile(*jsonPath, json);
}

const std::optional<std::string>& BdfRecorder::Failure() const {
    // The table's failure goes before that of the metadata when both have one.
    return file.Failure() ? file.Failure() : jsonFailure;
}

}  // namespace pelmora::ctl
