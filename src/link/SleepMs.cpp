/*
 * Suspends the calling thread; a negative wait counts as zero milliseconds.
 */
#include "link/SleepMs.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pelmora {

void SleepMs(std::int32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
}

}  // namespace pelmora
