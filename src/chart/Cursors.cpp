/*
 * Fills A before B, so B is never set without A. With both set, a click equally far from each
 * moves A.
 */
#include "chart/Cursors.h"

#include <cstdlib>

namespace pelmora {

void Cursors::Click(std::int64_t timeMs) {
    if (!at_[0]) {
        at_[0] = timeMs;
    } else if (!at_[1]) {
        at_[1] = timeMs;
    } else {
        const bool nearerA = std::llabs(timeMs - *at_[0]) <= std::llabs(timeMs - *at_[1]);
        at_[nearerA ? 0 : 1] = timeMs;
    }
}

void Cursors::Move(std::size_t which, std::int64_t timeMs) {
    if (which < at_.size() && at_[which]) at_[which] = timeMs;
}

}  // namespace pelmora
