#include "programs/DischargeRecord.h"

#include <cerrno>
#include <cstring>

#include "records/CsvText.h"
#include "master/ExitStatus.h"
#include "records/ReadingFormats.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

DischargeRecord::DischargeRecord(const std::optional<std::string>& path) {
    if (!path) return;
    this->path = *path;
    file = std::fopen(path->c_str(), "wbe");
    if (file == nullptr) {
        throw CtlFailure(ExitStatus::OutputFailed,
                         "cannot write " + *path + ": " + std::strerror(errno));
    }
    std::vector<std::string> header = ReadingCsvHeader();
    header.emplace_back("event");
    Write(CsvLine(header));
}

DischargeRecord::~DischargeRecord() {
    if (file != nullptr) std::fclose(file);
}

void DischargeRecord::Sample(const Reading& reading) {
    std::vector<std::string> fields = ReadingCsvFields(reading);
    fields.emplace_back();
    Write(CsvLine(fields));
}

std::string DischargeEventLine(std::chrono::system_clock::time_point time, const std::string& text) {
    std::vector<std::string> fields(ReadingCsvHeader().size() + 1);
    fields.front() = TimestampText(time);
    fields.back() = text;
    return CsvLine(fields);
}

void DischargeRecord::Event(std::chrono::system_clock::time_point time, const std::string& text) {
    Write(DischargeEventLine(time, text));
}

void DischargeRecord::Write(const std::string& text) {
    if (file == nullptr || failure) return;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        failure = "cannot write " + path + ": " + std::strerror(errno);
    }
}

}  // namespace pelmora::ctl
