#pragma once

// The console polling with a day of readings held, three times side by side: its chart window
// never opened, open in its first time window, and open showing everything.

#include <QString>

#include "RunResults.h"

namespace pelmora::bench {

struct ChartRuns {
    PollRunResult closed;
    PollRunResult open;
    PollRunResult all;
    bool ran = false;
};

ChartRuns RunChartPolling(const QString& root, double windowS);

// A table of its own: each run's CPU beside the closed chart's, against the goal.
void PrintChartTable(const ChartRuns& runs);

}  // namespace pelmora::bench
