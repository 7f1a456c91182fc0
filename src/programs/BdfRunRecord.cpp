#include "programs/BdfRunRecord.h"

#include "programs/DischargeSummary.h"
#include "records/BdfColumns.h"
#include "records/NumberText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

BdfRow RowAt(const RunPlace& place) {
    BdfRow row;
    row.testSeconds = place.seconds;
    row.time = place.time;
    row.cycleCount = place.cycleCount;
    row.stepCount = place.stepCount;
    row.stepIndex = place.stepIndex;
    row.dischargedAmpHours = place.ampHours;
    row.dischargedWattHours = place.wattHours;
    return row;
}

}  // namespace

BdfRunRecord::BdfRunRecord(const std::optional<std::string>& path)
    : file(path, BdfCsvHeader()) {}

void BdfRunRecord::Finish(const std::optional<double>& /*offSeconds*/,
                          const std::optional<Counters>& atEnd) {
    if (atEnd) tally.AddCounters(*atEnd);
}

void BdfRunRecord::Write(const BdfRow& row, const Reading* reading) {
    file.Row(BdfCsvFields(row));
    if (also != nullptr) also->Row(row, reading);
}

void BdfRunRecord::Sample(const Reading& reading, const DischargeSample& sample,
                          const RunPlace& place, const std::optional<PulseResult>& pulse) {
    BdfRow row = RowAt(place);
    if (sample.measured) {
        row.volts = sample.measured->volts;
        row.dischargeAmps = sample.measured->amps;
        row.temperature1 = sample.measured->temperature1;
        row.temperature2 = sample.measured->temperature2;
    }
    if (pulse) row.ohms = pulse->ohms;
    Write(row, &reading);
}

void BdfRunRecord::Event(const RunPlace& place, const std::string& text) {
    BdfRow row = RowAt(place);
    row.event = text;
    Write(row, nullptr);
}

void BdfRunRecord::StepEnded(const StepRecord& step, const RunPlace& place) {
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
