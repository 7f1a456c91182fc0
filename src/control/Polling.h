#pragma once

// The 600 ms poll and the quiet window every command sends its frame in.

#include <cstdint>
#include <functional>
#include <optional>

#include "control/CommandCheck.h"
#include "control/ConsoleContext.h"

namespace pelmora {

inline constexpr std::int32_t kPollPeriodMs = 600;
inline constexpr std::int32_t kQuietWaitMs = 600;

// Judges the poll before, asks for the block it did not ask for, then restarts the reply count.
void OnPollTick(ConsoleContext& ctx);

// Polling stops, the line settles, the frame goes out, the count restarts, the load gets
// time to act and answer, what it answered is judged, polling resumes. The UI thread is
// blocked throughout. The verdict, when something was sent.
std::optional<CommandVerdict> QuietWindow(ConsoleContext& ctx,
                                          const std::function<SentCommand()>& sendStep,
                                          std::int32_t secondWaitMs);

}  // namespace pelmora
