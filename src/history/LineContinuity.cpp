/*
 * Measures each reading against the one just before it; a gap of exactly 3000 ms still joins.
 */
#include "history/LineContinuity.h"

namespace pelmora {

bool LineContinuity::NextReadingStartsLine(std::int64_t timeMs) {
    const bool starts =
        connectionOpened_ || !previousMs_ || timeMs - *previousMs_ > kLongestJoinedMs;
    connectionOpened_ = false;
    previousMs_ = timeMs;
    return starts;
}

}  // namespace pelmora
