#include "programs/DischargeRecord.h"

#include "master/LoadRegisters.h"
#include "records/BdfColumns.h"
#include "records/CsvText.h"
#include "records/ReadingColumns.h"
#include "records/ReadingFormats.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

// A discharge is one step of no loop.
BdfRow BdfOf(const RecordProgress& progress) {
    BdfRow row;
    row.testSeconds = progress.seconds;
    row.stepCount = 1;
    row.stepIndex = 1;
    row.dischargedAmpHours = progress.ampHours;
    row.dischargedWattHours = progress.wattHours;
    return row;
}

std::vector<std::string> EventFields(std::chrono::system_clock::time_point time,
                                     const std::string& text) {
    std::vector<std::string> fields(ReadingCsvHeader().size() + 1);
    fields.front() = TimestampText(time);
    fields.back() = text;
    return fields;
}

std::vector<std::string> HeaderOf(RecordFormat format) {
    if (format == RecordFormat::Bdf) return BdfCsvHeader();
    std::vector<std::string> header = ReadingCsvHeader();
    header.emplace_back("event");
    return header;
}

}  // namespace

DischargeRecord::DischargeRecord(const std::optional<std::string>& path, RecordFormat format)
    : format(format), file(path, HeaderOf(format)) {}

void DischargeRecord::Sample(const Reading& reading, const RecordProgress& progress) {
    last = progress;
    BdfRow row = BdfOf(progress);
    row.time = reading.time;
    row.volts = MeasuredValue(reading, Measurement::Voltage);
    row.dischargeAmps = MeasuredValue(reading, Measurement::Current);
    row.temperature1 = MeasuredValue(reading, Measurement::Temperature1);
    row.temperature2 = MeasuredValue(reading, Measurement::Temperature2);
    if (also != nullptr) also->Row(row, &reading);
    if (format == RecordFormat::Bdf) {
        file.Row(BdfCsvFields(row));
        return;
    }
    std::vector<std::string> fields = ReadingCsvFields(reading);
    fields.emplace_back();
    file.Row(fields);
}

void DischargeRecord::Event(std::chrono::system_clock::time_point time, const std::string& text) {
    BdfRow row = BdfOf(last);
    row.time = time;
    row.event = text;
    if (also != nullptr) also->Row(row, nullptr);
    if (format == RecordFormat::Bdf) {
        file.Row(BdfCsvFields(row));
        return;
    }
    file.Row(EventFields(time, text));
}

std::string DischargeEventLine(std::chrono::system_clock::time_point time, const std::string& text) {
    return CsvLine(EventFields(time, text));
}

}  // namespace pelmora::ctl
