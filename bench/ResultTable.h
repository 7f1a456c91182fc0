#pragma once

// The one table the benchmarks end with: every figure beside its goal.

#include <vector>

#include "MicroRuns.h"
#include "RunResults.h"
#include "StartupRuns.h"

namespace pelmora::bench {

struct BenchResults {
    PollRunResult console;
    PollRunResult reference;
    Latencies consoleLatency;
    Latencies referenceLatency;
    StartupTimes startup;
    std::vector<MicroResult> micro;
};

void PrintResultTable(const BenchResults& results);

}  // namespace pelmora::bench
