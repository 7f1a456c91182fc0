/*
 * Converts a text of seconds into whole milliseconds for a timer.
 */
#include "logging/LogInterval.h"

#include <limits>

#include "text/ValueText.h"

namespace pelmora {

std::int32_t LogIntervalMs(const GbkText& seconds) {
    constexpr std::int32_t kLongest = std::numeric_limits<std::int32_t>::max();
    const double ms = ParseNumber(seconds) * 1000.0;
    // Negated so that NaN, too, gives 0.
    if (!(ms > 0.0)) return 0;
    // Tested before the cast, which is undefined beyond the range.
    if (ms >= static_cast<double>(kLongest)) return kLongest;
    return static_cast<std::int32_t>(ms);
}

}  // namespace pelmora
