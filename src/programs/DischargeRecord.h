#pragma once

// The CSV of a discharge: every sample with the columns of watch, or those of the Battery Data
// Format, and event rows (start, guards that tripped, input off confirmed, errors) with their
// text in a last column. Each row is flushed as it is written, so an ended run never loses one.

#include <chrono>
#include <optional>
#include <string>

#include "master/Reading.h"
#include "records/BdfRowSink.h"
#include "records/CsvRecordFile.h"

namespace pelmora::ctl {

// An event row as the file of the default columns has it, for a writer that is not this
// object.
std::string DischargeEventLine(std::chrono::system_clock::time_point time, const std::string& text);

enum class RecordFormat { Readings, Bdf };

// Where the run stands at a sample: what the BDF columns carry beside the reading.
struct RecordProgress {
    double seconds = 0;  // since the input went on
    double ampHours = 0;
    double wattHours = 0;
};

class DischargeRecord {
  public:
    // No file: every row is dropped. Throws CtlFailure(OutputFailed) when the file cannot
    // be created.
    explicit DischargeRecord(const std::optional<std::string>& path,
                             RecordFormat format = RecordFormat::Readings);

    // Never throw: a run that is being ended must go on to switch the input off. After the
    // first failure the file takes nothing more and Failure() says why.
    void Sample(const Reading& reading, const RecordProgress& progress);
    // Every row also goes to the sink in the Battery Data Format's columns, whichever the
    // file has.
    void Feed(BdfRowSink& sink) { also = &sink; }
    void Event(std::chrono::system_clock::time_point time, const std::string& text);
    const std::optional<std::string>& Failure() const { return file.Failure(); }
    // The file, if there is one and another writer may add a DischargeEventLine to it.
    std::optional<std::string> EventFilePath() const {
        return format == RecordFormat::Readings ? file.FilePath() : std::nullopt;
    }

  private:
    RecordFormat format;
    CsvRecordFile file;
    BdfRowSink* also = nullptr;
    RecordProgress last;
};

}  // namespace pelmora::ctl
