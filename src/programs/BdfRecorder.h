#pragma once

// A run's Battery Data Format files as they grow: a row for every sample that was read, its
// Step Index counting the data points of its step, and the metadata file beside it with the
// steps and events the table has no column for, written whole when the run begins, at each
// event and at its end. The last row is the end: the totals the summary gives.

#include <optional>
#include <string>
#include <utility>

#include "programs/DischargeSample.h"
#include "programs/ProgramModel.h"
#include "programs/ProgramSequencer.h"
#include "programs/RunRecord.h"
#include "records/BdfColumns.h"
#include "records/BdfMetadata.h"
#include "records/BdfRowSink.h"
#include "records/CsvRecordFile.h"

namespace pelmora::ctl {

class BdfRecorder {
  public:
    // No path: nothing is written. Throws CtlFailure(OutputFailed) when a file could not be
    // created, before anything is written.
    BdfRecorder(const std::optional<std::string>& csvPath, BdfMetadata facts, LogRule log = {});

    // Every row, event and metadata also goes to the sink, with a file or without.
    void Feed(BdfRowSink& sink) { also = &sink; }
    void Begin(const BdfLoad& load);
    // A sample without a reading is no data point: its loss is an event.
    void Sample(const RunPlace& place, const std::optional<Measured>& measured,
                const std::optional<double>& ohms);
    void Event(const RunPlace& place, const std::string& text);
    void StepEnded(const StepRecord& step);
    // The end row, at the confirmed off with the reading after it and the run's totals; then
    // the metadata with the run's status.
    void Finish(const std::optional<double>& offSeconds, const std::optional<Measured>& after,
                double ampHours, double wattHours);
    void Ended(int exitStatus, const std::string& stopped);

    const std::optional<std::string>& Failure() const;
    const BdfMetadata& Metadata() const { return metadata; }

  private:
    void WriteMetadata();
    void Write(BdfRow row, const LoadTemperatures& temperatures);
    bool Due(const BdfRow& row) const;

    CsvRecordFile file;
    std::optional<std::string> jsonPath;
    std::optional<std::string> jsonFailure;
    BdfMetadata metadata;
    LogRule log;
    std::optional<BdfRow> last;     // the last row written
    // A sample after it that the rule left out, so far.
    std::optional<std::pair<BdfRow, LoadTemperatures>> skipped;
    BdfRowSink* also = nullptr;
};

// "cc 4.00 A" as kind "cc" and value "4.00 A".
BdfStep BdfStepOf(const StepRecord& step);

}  // namespace pelmora::ctl
