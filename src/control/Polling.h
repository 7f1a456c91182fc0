#pragma once

// The 600 ms poll and the quiet window every command sends its frame in.

#include <cstdint>
#include <functional>

#include "control/ConsoleContext.h"

namespace pelmora {

inline constexpr std::int32_t kPollPeriodMs = 600;
inline constexpr std::int32_t kQuietWaitMs = 600;

// Asks for the block the last poll did not ask for, then restarts the reply count.
void OnPollTick(ConsoleContext& ctx);

// Polling stops, the line settles, the frame goes out, the count restarts, the load gets
// time to act, polling resumes. The UI thread is blocked throughout.
void QuietWindow(ConsoleContext& ctx, const std::function<void()>& sendStep,
                 std::int32_t secondWaitMs);

}  // namespace pelmora
