#pragma once

// The CSV of a discharge: every sample with the columns of watch, and event rows (start,
// guards that tripped, input off confirmed, errors) with their text in a last column. Each
// row is flushed as it is written, so an ended run never loses one.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "master/Reading.h"

namespace pelmora::ctl {

// An event row as the file has it, for a writer that is not this object.
std::string DischargeEventLine(std::chrono::system_clock::time_point time, const std::string& text);

class DischargeRecord {
  public:
    // No file: every row is dropped. Throws CtlFailure(OutputFailed) when the file cannot
    // be created.
    explicit DischargeRecord(const std::optional<std::string>& path);
    ~DischargeRecord();
    DischargeRecord(const DischargeRecord&) = delete;
    DischargeRecord& operator=(const DischargeRecord&) = delete;

    // Never throw: a run that is being ended must go on to switch the input off. After the
    // first failure the file takes nothing more and Failure() says why.
    void Sample(const Reading& reading);
    void Event(std::chrono::system_clock::time_point time, const std::string& text);
    const std::optional<std::string>& Failure() const { return failure; }
    // The file, if there is one.
    std::optional<std::string> FilePath() const {
        return file != nullptr ? std::optional(path) : std::nullopt;
    }

  private:
    void Write(const std::string& text);

    std::FILE* file = nullptr;
    std::string path;
    std::optional<std::string> failure;
};

}  // namespace pelmora::ctl
