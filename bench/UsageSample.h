#pragma once

// What this process has used so far: CPU time and context switches of every thread together
// and of each thread alone, and its peak resident memory.

#include <string>
#include <vector>

namespace pelmora::bench {

struct ThreadUsage {
    int tid = 0;
    std::string name;  // "main" for the main thread
    double cpuMs = 0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
};

struct UsageSample {
    double atMs = 0;   // CLOCK_MONOTONIC
    double cpuMs = 0;  // user + system
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
    std::vector<ThreadUsage> threads;
};

UsageSample SampleOwnUsage();

// VmHWM of /proc/self/status.
long PeakRssKb();

}  // namespace pelmora::bench
