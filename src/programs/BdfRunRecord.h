#pragma once

// What a test program writes: every sample and event as a row of the Battery Data Format's
// columns, tagged with the step it belongs to, and what the whole program drew.

#include "programs/ProgramTally.h"
#include "programs/RunRecord.h"
#include "records/BdfRowSink.h"
#include "records/CsvRecordFile.h"

namespace pelmora::ctl {

class BdfRunRecord final : public RunRecord {
  public:
    // No file: every row is dropped. Throws CtlFailure(OutputFailed) when the file cannot
    // be created.
    explicit BdfRunRecord(const std::optional<std::string>& path);

    const ProgramTally& Tally() const { return tally; }
    // Every row written also goes to the sink.
    void Feed(BdfRowSink& sink) { also = &sink; }

    void Begin(const Counters& atStart) override { tally = ProgramTally(atStart); }
    void Count(const DischargeSample& sample) override { tally.Add(sample); }
    double AmpHours() const override { return tally.AmpHours(); }
    double WattHours() const override { return tally.WattHours(); }
    void Settle(const Counters& now) override { tally.AddCounters(now); }
    void Finish(const std::optional<double>& offSeconds,
                const std::optional<Counters>& atEnd) override;

    void Sample(const Reading& reading, const DischargeSample& sample, const RunPlace& place,
                const std::optional<PulseResult>& pulse) override;
    void Event(const RunPlace& place, const std::string& text) override;
    void StepEnded(const StepRecord& step, const RunPlace& place) override;
    const std::optional<std::string>& Failure() const override { return file.Failure(); }
    // The off guard's event row has not the BDF's columns.
    std::optional<std::string> EventFilePath() const override { return std::nullopt; }

    std::string LiveText(const DischargeSample& sample, const RunPlace& place) const override;

  private:
    void Write(const BdfRow& row, const Reading* reading);

    CsvRecordFile file;
    BdfRowSink* also = nullptr;
    ProgramTally tally{Counters{}};
};

}  // namespace pelmora::ctl
