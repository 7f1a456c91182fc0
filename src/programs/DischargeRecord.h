#pragma once

// The CSV of a discharge: every sample with the columns of watch and event rows (start,
// guards that tripped, input off confirmed, errors) with their text in a last column; or the
// Battery Data Format's table and its metadata beside it. Each row is flushed as it is
// written, so an ended run never loses one.

#include <chrono>
#include <optional>
#include <string>

#include "master/Reading.h"
#include "programs/BdfRecorder.h"
#include "programs/RunRecord.h"
#include "records/CsvRecordFile.h"

namespace pelmora::ctl {

// An event row as the file of the default columns has it, for a writer that is not this
// object.
std::string DischargeEventLine(std::chrono::system_clock::time_point time, const std::string& text);

enum class RecordFormat { Readings, Bdf };

class DischargeRecord {
  public:
    // No file: every row is dropped. Throws CtlFailure(OutputFailed) when the file cannot
    // be created. The BDF's metadata starts from facts. The Battery Data Format's rows,
    // events and metadata also go to the archive when there is one, whichever columns the
    // file has.
    DischargeRecord(const std::optional<std::string>& path, RecordFormat format,
                    BdfMetadata facts = {}, BdfRowSink* archive = nullptr);

    void Begin(const BdfLoad& load);
    // Never throw: a run that is being ended must go on to switch the input off. After the
    // first failure the file takes nothing more and Failure() says why.
    void Sample(const Reading& reading, const DischargeSample& sample, const RunPlace& place);
    void Event(const RunPlace& place, const std::string& text);
    void StepEnded(const StepRecord& step);
    void Finish(const std::optional<double>& offSeconds, const std::optional<Measured>& after,
                double ampHours, double wattHours);
    void Ended(int exitStatus, const std::string& stopped);
    const std::optional<std::string>& Failure() const;
    // The file, if there is one and another writer may add a DischargeEventLine to it.
    std::optional<std::string> EventFilePath() const { return file.FilePath(); }

  private:
    RecordFormat format;
    CsvRecordFile file;              // of the readings' columns
    std::optional<BdfRecorder> bdf;  // for a file of the BDF's columns, or for the archive
};

}  // namespace pelmora::ctl
