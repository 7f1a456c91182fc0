#pragma once

// Where the readings of a watch go. The polling loop hands every reading to each sink in
// turn and knows nothing of formats or destinations.

#include <chrono>
#include <cstdio>
#include <string>

#include "master/Reading.h"
#include "records/ReadingColumns.h"
#include "records/StatusLine.h"

namespace pelmora::ctl {

class RowSink {
  public:
    virtual ~RowSink() = default;
    virtual void Write(const Reading& reading) = 0;
    // Throws CtlFailure when the sink can take nothing more and the watch must end; the
    // watch asks between rows too, so that such an end comes at once.
    virtual void Check() {}
};

// CSV rows under a header line, flushed one by one.
class CsvRowSink : public RowSink {
  public:
    CsvRowSink(std::FILE* out, UnitColumn unitColumn) : out(out), unitColumn(unitColumn) {}
    void Write(const Reading& reading) override;

  private:
    std::FILE* out;
    UnitColumn unitColumn;
    bool headerWritten = false;
};

// One JSON object a line.
class JsonRowSink : public RowSink {
  public:
    explicit JsonRowSink(std::FILE* out) : out(out) {}
    void Write(const Reading& reading) override;

  private:
    std::FILE* out;
};

// stderr: a note for every block that could not be read and, when live, V, A, W, mAh and the
// time elapsed since the first reading.
class ProgressSink : public RowSink {
  public:
    ProgressSink(StatusLine& status, std::string device, UnitColumn unitColumn)
        : status(status), device(std::move(device)), unitColumn(unitColumn) {}
    void Write(const Reading& reading) override;

  private:
    StatusLine& status;
    std::string device;
    UnitColumn unitColumn;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// What a program says when its stdout was closed or its reader went away.
inline constexpr const char* kStdoutClosed = "stdout is closed";

// Writes the whole text and flushes; CtlFailure(OutputFailed) when the stream refuses.
void WriteOut(std::FILE* out, const std::string& text);

}  // namespace pelmora::ctl
