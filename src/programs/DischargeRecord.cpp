/*
 * Sends each call of a discharge to up to two writers: a CSV file with the readings' columns and
 * an event column, and a BDF recorder. The format decides which of them gets the path, and an
 * archive brings in the recorder even when the file has the readings' columns. Step ends, totals
 * and exit status go to the recorder alone, as the readings' columns have no place for them.
 */
#include "programs/DischargeRecord.h"

#include "records/CsvText.h"
#include "records/ReadingColumns.h"
#include "records/ReadingFormats.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

std::vector<std::string> EventFields(std::chrono::system_clock::time_point time,
                                     const std::string& text) {
    // One field more than the readings' header, for the event text; the fields between time and
    // text stay empty so that the columns line up.
    std::vector<std::string> fields(ReadingCsvHeader().size() + 1);
    fields.front() = TimestampText(time);
    fields.back() = text;
    return fields;
}

std::string ReadingsHeader() {
    std::vector<std::string> header = ReadingCsvHeader();
    header.emplace_back("event");
    return CsvLine(header);
}

}  // namespace

DischargeRecord::DischargeRecord(const std::optional<std::string>& path, RecordFormat format,
                                 BdfMetadata facts, BdfRowSink* archive)
    : format(format),
      file(format == RecordFormat::Readings ? path : std::nullopt, ReadingsHeader()) {
    // With the readings' columns this stays empty, so a recorder made for the archive has no file
    // of its own.
    const std::optional<std::string> bdfPath = format == RecordFormat::Bdf ? path : std::nullopt;
    if (!bdfPath && archive == nullptr) return;
    bdf.emplace(bdfPath, std::move(facts));
    if (archive != nullptr) bdf->Feed(*archive);
}

void DischargeRecord::Begin(const BdfLoad& load) {
    file.Begin();
    if (bdf) bdf->Begin(load);
}

void DischargeRecord::Sample(const Reading& reading, const DischargeSample& sample,
                             const RunPlace& place) {
    if (bdf) bdf->Sample(place, sample.measured, std::nullopt);
    if (format == RecordFormat::Bdf) return;
    std::vector<std::string> fields = ReadingCsvFields(reading);
    // A sample row leaves the event column empty but must still have it, to match the header.
    fields.emplace_back();
    file.Row(fields);
}

void DischargeRecord::Event(const RunPlace& place, const std::string& text) {
    if (bdf) bdf->Event(place, text);
    if (format == RecordFormat::Bdf) return;
    file.Row(EventFields(place.time, text));
}

void DischargeRecord::StepEnded(const StepRecord& step) {
    if (bdf) bdf->StepEnded(step);
}

void DischargeRecord::Finish(const std::optional<double>& offSeconds,
                             const std::optional<Measured>& after, double ampHours,
                             double wattHours) {
    if (bdf) bdf->Finish(offSeconds, after, ampHours, wattHours);
}

void DischargeRecord::Ended(int exitStatus, const std::string& stopped) {
    if (bdf) bdf->Ended(exitStatus, stopped);
}

const std::optional<std::string>& DischargeRecord::Failure() const {
    // Only the writer that holds the user's file is asked; with the readings' columns a failure of
    // the archive's recorder does not show here.
    return format == RecordFormat::Bdf && bdf ? bdf->Failure() : file.Failure();
}

std::string DischargeEventLine(std::chrono::system_clock::time_point time, const std::string& text) {
    return CsvLine(EventFields(time, text));
}

}  // namespace pelmora::ctl
