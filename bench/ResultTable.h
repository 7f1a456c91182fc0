#pragma once

// The one table the benchmarks end with: every figure beside its goal.

#include <vector>

#include "MicroRuns.h"
#include "RunResults.h"
#include "StartupRuns.h"

namespace pelmora::bench {

// One polling master's run and its reply-to-window times.
struct PollSideResult {
    PollRunResult run;
    Latencies latency;
};

struct BenchResults {
    PollSideResult console;
    PollSideResult floor;      // the thread model alone: a poll() worker waking a Qt UI thread
    PollSideResult reference;  // a single-threaded termios master without GUI
    StartupTimes startup;
    std::vector<MicroResult> micro;
};

void PrintResultTable(const BenchResults& results);

}  // namespace pelmora::bench
