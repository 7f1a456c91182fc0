#include "history/LineContinuity.h"

namespace pelmora {

bool LineContinuity::NextReadingStartsLine() {
    const bool starts = connectionOpened_ || requestsSinceReading_ > kMostRequestsPerReading;
    connectionOpened_ = false;
    requestsSinceReading_ = 0;
    return starts;
}

}  // namespace pelmora
