#pragma once

// Switching the load's input (queued like every command, the off ahead of all), and entering the
// calibration of voltage or current.

#include "control/ConsoleContext.h"

namespace pelmora {

void On按钮2Click(ConsoleContext& ctx);   // load on
void On按钮3Click(ConsoleContext& ctx);   // load off
void On按钮10Click(ConsoleContext& ctx);  // voltage calibration
void On按钮7Click(ConsoleContext& ctx);   // current calibration

// At the command's slot: the input switched on or off.
void SendLoadSwitchNow(ConsoleContext& ctx, bool on);

}  // namespace pelmora
