#pragma once

// Connecting and disconnecting with 按钮1, and the link state shown by 外形框1.

#include "control/ConsoleContext.h"

namespace pelmora {

bool IsConnected(const ConsoleContext& ctx);
void On按钮1Click(ConsoleContext& ctx);
// Opens the port number and rate 端口1 holds, and starts afresh as every connect does: a click
// on "联机" after reading them from the window, and each attempt to take a lost device up again.
void OpenConnection(ConsoleContext& ctx);
// The device went away while connected: the light turns red, the dead port is let go and the
// waiting for it to come back begins; the caption stays "断开" so the next click disconnects.
void OnLinkLost(ConsoleContext& ctx);

}  // namespace pelmora
