#pragma once

// The console polling with a day of readings held, four times side by side: its chart window
// never opened, open in its first time window, open showing everything, and showing
// everything with both cursors set and their statistics worked out with every reading.

#include <QString>

#include "RunResults.h"

namespace pelmora::bench {

struct ChartRuns {
    PollRunResult closed;
    PollRunResult open;
    PollRunResult all;
    PollRunResult cursors;
    bool ran = false;
};

ChartRuns RunChartPolling(const QString& root, double windowS);

// A table of its own: each run's CPU beside the closed chart's, against the goal.
void PrintChartTable(const ChartRuns& runs);

}  // namespace pelmora::bench
