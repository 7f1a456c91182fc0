#pragma once

// Connecting and disconnecting with 按钮1, the link state shown by 外形框1, and the unit in
// 设备ID that every frame addresses.

#include <optional>

#include "control/ConsoleContext.h"

namespace pelmora {

bool IsConnected(const ConsoleContext& ctx);
void On按钮1Click(ConsoleContext& ctx);
// Opens the port number and rate 端口1 holds, and starts afresh as every connect does: a click
// on "联机" after reading them from the window, and each attempt to take a lost device up again.
void OpenConnection(ConsoleContext& ctx);
// After a loss: the same device where it is now, never by the port rule's fallback.
void ReopenConnection(ConsoleContext& ctx);
// The device went away while connected: the light turns red, the dead port is let go and the
// waiting for it to come back begins; the caption stays "断开" so the next click disconnects.
void OnLinkLost(ConsoleContext& ctx);
// 设备ID now names another unit; while connected that is a new link to another load.
void OnUnitChanged(ConsoleContext& ctx);

// Reading begins afresh (a connect, another unit): nothing shown is this link's yet, a step
// waits for this link's first settings reply, and the counts start from zero. failure: why
// the open failed, if it did.
void BeginReadings(ConsoleContext& ctx, std::optional<OpenFailure> failure);
// The link has ended (disconnected, device lost, open failed): state shows it, nothing more
// is read, every value turns stale and what waited to be sent is dropped.
void EndReadings(ConsoleContext& ctx, LinkState state);

}  // namespace pelmora
