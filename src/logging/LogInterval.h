#pragma once

// The period of the log timer from the text of 隔几秒, a number of seconds.

#include <cstdint>

#include "text/GbkText.h"

namespace pelmora {

// Milliseconds truncated toward zero; 0 (stopped) for no number, zero or a negative number,
// and at most the largest 32-bit period.
std::int32_t LogIntervalMs(const GbkText& seconds);

}  // namespace pelmora
