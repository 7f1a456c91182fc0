#pragma once

// A cell over its runs: each complete discharge's capacity, energy and mean resistance; its
// state of health against the rated capacity and against its first capacity; the fade of
// capacity by run and by date, and the trend of its resistance. Pure arithmetic on the
// figures the archive holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveConnection.h"

namespace pelmora::ctl {

struct CellRunFigures {
    std::string runId;
    std::string startedUtc;
    std::int64_t startedNs = 0;
    double ampHours = 0;
    double wattHours = 0;
    std::optional<double> meanOhms;
};

struct HealthRow {
    int number = 0;  // 1 for the cell's first complete run
    CellRunFigures run;
    double ratedPercent = 0;  // capacity / rated
    double firstPercent = 0;  // capacity / the first run's
};

struct CellHealth {
    std::vector<HealthRow> rows;
    // Least-squares slopes, from two runs on: capacity in percent of the first per run and
    // per 30 days (once the runs span a day), resistance in ohms per run.
    std::optional<double> fadePercentPerRun;
    std::optional<double> fadePercentPer30Days;
    std::optional<double> ohmsPerRun;
};

CellHealth HealthOf(double ratedAmpHours, const std::vector<CellRunFigures>& runs);

// The runs of the cell that ended by their own end (status 0), oldest first: a run cut short
// says nothing of what the cell holds.
std::vector<CellRunFigures> CompleteCellRuns(ArchiveConnection& archive, const std::string& cellId);

// The bin of a state of health against limits in descending order: 0 at or above the first,
// limits.size() below the last.
std::size_t GradeBin(double percent, const std::vector<double>& limits);

}  // namespace pelmora::ctl
