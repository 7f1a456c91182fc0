/*
 * Checks the path when constructed, where an error may still throw, and opens the file only in
 * Begin. From then on errors are kept in failure instead of thrown, and the first one stops all
 * further writing.
 */
#include "records/CsvRecordFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "master/ExitStatus.h"
#include "records/CsvText.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

CsvRecordFile::CsvRecordFile(const std::optional<std::string>& path, std::string header)
    : wanted(path), header(std::move(header)) {
    if (!path) return;
    if (auto cannot = CannotReplace(*path)) throw CtlFailure(ExitStatus::OutputFailed, *cannot);
    // A file that does not exist yet passes here; for one that does, errno comes from the second
    // call.
    if (::access(path->c_str(), F_OK) == 0 && ::access(path->c_str(), W_OK) != 0) {
        throw CtlFailure(ExitStatus::OutputFailed,
                         "cannot write " + *path + ": " + std::strerror(errno));
    }
}

CsvRecordFile::~CsvRecordFile() {
    if (file != nullptr) std::fclose(file);
}

void CsvRecordFile::Begin() {
    if (!wanted || file != nullptr || failure) return;
    file = std::fopen(wanted->c_str(), "wbe");
    if (file == nullptr) {
        failure = "cannot write " + *wanted + ": " + std::strerror(errno);
        return;
    }
    path = *wanted;
    Line(header);
}

void CsvRecordFile::Row(const std::vector<std::string>& fields) {
    Line(CsvLine(fields));
}

void CsvRecordFile::Line(const std::string& text) {
    // Without a path, or before Begin, file is null and the line is dropped without a failure.
    if (file == nullptr || failure) return;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        failure = "cannot write " + path + ": " + std::strerror(errno);
    }
}

}  // namespace pelmora::ctl
