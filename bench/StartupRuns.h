#pragma once

// Start-up, run after run: from just before the process is started to its window first shown.

#include <QString>
#include <vector>

namespace pelmora::bench {

struct StartupTimes {
    std::vector<double> shownMs;  // process start to window shown, sorted
    std::vector<double> mainMs;   // process start to main(), sorted
    int failed = 0;
};

StartupTimes MeasureStartups(const QString& program, const QString& home, int runs);

}  // namespace pelmora::bench
