#pragma once

// Connecting and disconnecting with 按钮1, and the link state shown by 外形框1.

#include "control/ConsoleContext.h"

namespace pelmora {

bool IsConnected(const ConsoleContext& ctx);
void On按钮1Click(ConsoleContext& ctx);
// The device went away while connected: the light turns red and the dead port is let go;
// the caption stays "断开" so the next click disconnects.
void OnLinkLost(ConsoleContext& ctx);

}  // namespace pelmora
