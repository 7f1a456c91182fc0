#pragma once

// The operator's commands wait here for the line and go out one per poll slot, in the order
// given, each a full poll period after the frame before it. A load-off goes before everything
// that has not been sent: switching the input off must not wait behind steps.

#include <string>

#include "control/ConsoleContext.h"
#include "control/QueuedCommand.h"

namespace pelmora {

void QueueCommand(ConsoleContext& ctx, const QueuedCommand& command);
// At a poll slot: the first waiting command goes out, judged; false when none waits.
bool SendNextWaiting(ConsoleContext& ctx);
// The link is about to close: a waiting load-off is sent now, after the line has had its
// quiet; nothing else waiting is sent.
void SendWaitingOffAtOnce(ConsoleContext& ctx);
// The link is about to be closed on purpose: the off a program needs first, and every off
// waiting, go out now.
void SendOffsBeforeClosing(ConsoleContext& ctx);
// What waits will never be sent: the link it was meant for has ended.
void DropWaitingCommands(ConsoleContext& ctx);
bool CommandsWaiting(const ConsoleState& state);

// How many steps wait and the set value they lead to (UTF-8); empty when none waits.
std::string DescribeWaitingSteps(const ConsoleContext& ctx);

}  // namespace pelmora
