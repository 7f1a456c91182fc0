#pragma once

// Runs the micro benchmarks and reads their results back.

#include <QString>
#include <string>
#include <vector>

namespace pelmora::bench {

struct MicroResult {
    std::string name;
    double bytesPerSecond = 0;
    double nsPerIteration = 0;  // CPU time
};

// Empty when the benchmarks could not be run or read.
std::vector<MicroResult> RunMicroBenchmarks(const QString& program, const QString& home);

}  // namespace pelmora::bench
