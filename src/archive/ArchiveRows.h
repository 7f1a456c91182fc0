#pragma once

// The archive's rows of a run as SQL: one statement per kind, bound from the values the run
// produced and read back into the same values.

#include <QDateTime>

#include <QSqlQuery>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/ArchiveConnection.h"
#include "archive/RunFacts.h"
#include "records/BdfColumns.h"
#include "records/BdfRowSink.h"

namespace pelmora::ctl {

std::int64_t UnixNanoseconds(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point FromUnixNanoseconds(std::int64_t ns);
// "2027-01-05T01:54:35.123Z"
QString UtcText(std::chrono::system_clock::time_point time);

// A row of the samples table: a data point as the BDF's table has it with the load's two
// temperatures read with it, or an event (no voltage, no current) where it happened.
struct ArchiveSample {
    BdfRow row;
    std::optional<LoadTemperatures> temperatures;
    std::string event;  // empty for a data point
};

void InsertRun(ArchiveConnection& archive, const RunFacts& facts, const std::string& processKey);
void InsertSample(ArchiveConnection& archive, const std::string& runId, std::int64_t seq,
                  const ArchiveSample& sample);
void InsertStep(ArchiveConnection& archive, const std::string& runId, const StepFacts& step);
void EndRun(ArchiveConnection& archive, const std::string& runId, const RunEnd& end);

// The columns of samples in the order SampleOf reads them.
extern const char* const kSampleColumns;
ArchiveSample SampleOf(const QSqlQuery& query, int first = 0);

}  // namespace pelmora::ctl
