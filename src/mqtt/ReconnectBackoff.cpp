/*
 * Returns the current wait and doubles the stored one: 1, 2, 4, 8, 16, 30, 30 seconds.
 */
#include "mqtt/ReconnectBackoff.h"

#include <algorithm>

namespace pelmora::ctl {

std::chrono::milliseconds ReconnectBackoff::next() {
    const std::chrono::milliseconds wait = delay;
    delay = std::min(delay * 2, kLongest);
    return wait;
}

}  // namespace pelmora::ctl
