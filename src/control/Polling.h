#pragma once

// The 600 ms poll, whose slots also carry the operator's commands, and the quiet window every
// command's frame goes out in.

#include <cstdint>
#include <functional>
#include <optional>

#include "control/CommandCheck.h"
#include "control/ConsoleContext.h"

namespace pelmora {

inline constexpr std::int32_t kPollPeriodMs = 600;
inline constexpr std::int32_t kQuietWaitMs = 600;

// Judges the poll before; then a waiting command takes the slot, or the block not asked for
// last is asked for, and the reply count restarts.
void OnPollTick(ConsoleContext& ctx);

// The next slot comes a full period from now, whatever was counting down.
void RestartPollCountdown(ConsoleContext& ctx);

// At a slot, so the line has been quiet a full period: the frame goes out, the count restarts,
// the load gets time to act and answer with the UI thread blocked, what it answered is judged,
// and the next slot comes a full period later. The verdict, when something was sent.
std::optional<CommandVerdict> QuietWindow(ConsoleContext& ctx,
                                          const std::function<SentCommand()>& sendStep,
                                          std::int32_t secondWaitMs);

}  // namespace pelmora
