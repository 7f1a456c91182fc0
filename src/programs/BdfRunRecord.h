#pragma once

// What a test program writes: every sample that was read as a row of the Battery Data
// Format, tagged with the step it belongs to, the metadata beside it, and what the whole
// program drew.

#include "programs/BdfRecorder.h"
#include "programs/ProgramTally.h"
#include "programs/RunRecord.h"

namespace pelmora::ctl {

class BdfRunRecord final : public RunRecord {
  public:
    // No file: every row is dropped. Throws CtlFailure(OutputFailed) when the file cannot
    // be created.
    BdfRunRecord(const std::optional<std::string>& path, BdfMetadata facts, LogRule log = {});

    const ProgramTally& Tally() const { return tally; }
    // Every row, event and metadata also goes to the sink.
    void Feed(BdfRowSink& sink) { bdf.Feed(sink); }
    // The run's status, for the metadata.
    void Ended(int exitStatus, const std::string& stopped) { bdf.Ended(exitStatus, stopped); }

    void Begin(const StartState& atStart) override;
    void Count(const DischargeSample& sample) override { tally.Add(sample); }
    double AmpHours() const override { return tally.AmpHours(); }
    double WattHours() const override { return tally.WattHours(); }
    void Settle(const Counters& now) override { tally.AddCounters(now); }
    void Finish(const std::optional<double>& offSeconds,
                const std::optional<Measured>& atEnd) override;

    void Sample(const Reading& reading, const DischargeSample& sample, const RunPlace& place,
                const std::optional<PulseResult>& pulse) override;
    void Event(const RunPlace& place, const std::string& text) override;
    void StepEnded(const StepRecord& step, const RunPlace& place) override;
    const std::optional<std::string>& Failure() const override { return bdf.Failure(); }
    // The off guard's event row has no place in the BDF's columns.
    std::optional<std::string> EventFilePath() const override { return std::nullopt; }

    std::string LiveText(const DischargeSample& sample, const RunPlace& place) const override;

  private:
    BdfRecorder bdf;
    ProgramTally tally{Counters{}};
};

}  // namespace pelmora::ctl
