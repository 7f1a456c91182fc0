#pragma once

// What the archive answers about runs: the list, one run whole, and its rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/RunFacts.h"
#include "records/BdfColumns.h"

namespace pelmora::ctl {

struct RunListing {
    std::string runId;
    std::string kind;
    std::string state;  // running, ended or interrupted
    std::string startedUtc;
    std::int64_t startedNs = 0;
    std::optional<std::string> cellId;
    std::optional<int> exitStatus;
    std::string endReason;
    std::optional<double> ampHours;
    std::optional<double> wattHours;
    std::optional<double> ratedAmpHours;
};

struct RunDetail {
    RunListing listing;
    std::string endedUtc;
    std::string host;
    std::string software;
    std::string commandLine;
    std::string programText;
    std::string programSha256;
    std::string devicePort;
    std::string deviceById;
    int unit = 1;
    std::string calibration;
    std::string summary;
    double cutoffVolts = 0;
    std::int64_t samples = 0;
    std::vector<StepFacts> steps;
    std::string metadataJson;  // the BDF's metadata as the run last wrote it; empty if never
};

struct RunFilter {
    std::optional<std::string> cellId;
    std::optional<std::int64_t> sinceNs;
};

// Oldest first.
std::vector<RunListing> ListRuns(ArchiveConnection& archive, const RunFilter& filter);
// By its id or a prefix of it that names one run alone; throws CtlFailure(Usage) otherwise.
RunDetail FindRun(ArchiveConnection& archive, const std::string& idOrPrefix);
// Every row in the order written.
std::vector<ArchiveSample> RunRows(ArchiveConnection& archive, const std::string& runId);

}  // namespace pelmora::ctl

namespace pelmora::ctl {

// A sample's voltage and where the run stood: what an overlay of runs draws.
struct CurveSample {
    double seconds;
    double volts;
    double ampHours;
    double wattHours;
};

// The samples with a voltage, in order; events and unread samples left out.
std::vector<CurveSample> RunCurve(ArchiveConnection& archive, const std::string& runId);

}  // namespace pelmora::ctl
