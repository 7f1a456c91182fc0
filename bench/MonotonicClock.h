#pragma once

// Milliseconds of CLOCK_MONOTONIC, the clock the virtual load stamps its trace with, so times
// taken in different processes compare directly.

#include <time.h>

namespace pelmora::bench {

inline double NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace pelmora::bench
