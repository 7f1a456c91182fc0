#pragma once

// Switching the load's input (queued like every command, the off ahead of all), and entering the
// calibration of voltage or current.

#include <cstdint>

#include "control/ConsoleContext.h"
#include "control/QueuedCommand.h"

namespace pelmora {

void On按钮2Click(ConsoleContext& ctx);   // load on
void On按钮3Click(ConsoleContext& ctx);   // load off
void On按钮10Click(ConsoleContext& ctx);  // voltage calibration
void On按钮7Click(ConsoleContext& ctx);   // current calibration

// The load needs less time to switch on than the other commands allow it.
inline constexpr std::int32_t kLoadOnWaitMs = 500;

// At the command's slot: the frame that switches the input of unit on or off goes out.
SentCommand SendLoadSwitchNow(ConsoleContext& ctx, bool on, std::uint8_t unit);

}  // namespace pelmora
