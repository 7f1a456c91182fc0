#pragma once

// A CSV file that grows during a run: the header once the run begins, then each row appended
// and flushed as it comes, so that a run that ends in any way never loses one, and a run that
// never begins leaves an old file as it was.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

class CsvRecordFile {
  public:
    // No path: every row is dropped. Throws CtlFailure(OutputFailed) when the file could not
    // be created, before anything is written.
    CsvRecordFile(const std::optional<std::string>& path, std::string header);
    ~CsvRecordFile();
    CsvRecordFile(const CsvRecordFile&) = delete;
    CsvRecordFile& operator=(const CsvRecordFile&) = delete;

    // The run begins: the file is created, or emptied, with its header. Never throws, as Row.
    void Begin();
    // Never throws: a run that is being ended must go on to switch the input off. After the
    // first failure the file takes nothing more and Failure() says why.
    void Row(const std::vector<std::string>& fields);
    void Line(const std::string& text);
    const std::optional<std::string>& Failure() const { return failure; }
    // The file, if there is one.
    std::optional<std::string> FilePath() const {
        return file != nullptr ? std::optional(path) : std::nullopt;
    }

  private:
    std::FILE* file = nullptr;
    std::optional<std::string> wanted;
    std::string header;
    std::string path;
    std::optional<std::string> failure;
};

}  // namespace pelmora::ctl
