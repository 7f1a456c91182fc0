/*
 * Writes CSV rows to a file that is open for the object's lifetime. The constructor throws only
 * when opening fails; a header that cannot be written is recorded in failure, as for any row.
 */
#include "records/CsvRecordFile.h"

#include <cerrno>
#include <cstring>

#include "master/ExitStatus.h"
#include "records/CsvText.h"

namespace pelmora::ctl {

CsvRecordFile::CsvRecordFile(const std::optional<std::string>& path,
                             const std::vector<std::string>& header) {
    if (!path) return;
    this->path = *path;
    // "w" empties an existing file, and "e" closes the handle in programs started through exec.
    file = std::fopen(path->c_str(), "wbe");
    if (file == nullptr) {
        throw CtlFailure(ExitStatus::OutputFailed,
                         "cannot write " + *path + ": " + std::strerror(errno));
    }
    Row(header);
}

CsvRecordFile::~CsvRecordFile() {
    if (file != nullptr) std::fclose(file);
}

void CsvRecordFile::Row(const std::vector<std::string>& fields) {
    if (file == nullptr || failure) return;
    const std::string text = CsvLine(fields);
    // A short write and a failed flush both count, since buffered data may only meet a full disk
    // at the flush.
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        failure = "cannot write " + path + ": " + std::strerror(errno);
    }
}

}  // namespace pelmora::ctl
