#pragma once

// The 600 ms poll, whose slots also carry the operator's commands. A command's frame goes out
// at its slot and the poll timer then counts its second wait, the time the load has to act and
// answer; at the end of it what came back is judged, and that moment is the next slot. Every
// frame thus has a full period (a command its second wait) to itself before the next, and the
// window's thread never waits for the load.

#include <cstdint>

#include "control/ConsoleContext.h"

namespace pelmora {

inline constexpr std::int32_t kPollPeriodMs = 600;
inline constexpr std::int32_t kQuietWaitMs = 600;

// A command's second wait has ended and it is judged, or the poll before is judged; then the
// slot goes to a waiting command or to the block the slot rule picks.
void OnPollTick(ConsoleContext& ctx);

// The next slot comes a full period from now, whatever was counting down.
void RestartPollCountdown(ConsoleContext& ctx);

// A command's frame has just gone out: the poll timer counts its second wait.
void BeginSecondWait(ConsoleContext& ctx, std::int32_t secondWaitMs);
// The second wait is over and the command judged: the line is quiet.
void EndSecondWait(ConsoleContext& ctx);

}  // namespace pelmora
