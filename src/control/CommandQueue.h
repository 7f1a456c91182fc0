#pragma once

// The operator's commands wait here for the line and go out at the slots the slot rule gives
// them, in the order given, each with the unit it was given for. A load-off goes before
// everything that has not been sent: switching the input off must not wait behind steps.

#include <string>

#include "control/ConsoleContext.h"
#include "control/QueuedCommand.h"

namespace pelmora {

// The command is for the unit in 设备ID now.
void QueueCommand(ConsoleContext& ctx, QueuedCommand command);
// At a command's slot: the first waiting command that has something to send goes out and
// waits on the line for its judgement; false when none does.
bool SendNextWaiting(ConsoleContext& ctx);
// The command on the line has had its second wait: it is judged.
void ConcludeCommandOnLine(ConsoleContext& ctx);
// The link is about to close: a waiting load-off is sent now, once the line has had its
// quiet, and judged; nothing else waiting is sent. The one wait that blocks the window.
void SendWaitingOffAtOnce(ConsoleContext& ctx);
// Another unit is addressed from now on: what waits was meant for the one before, except an
// off, which still goes to it, before anything goes to the new one.
void KeepOnlyWaitingOff(ConsoleContext& ctx);
// A program drives the load: its off is queued, to go before everything else.
void QueueProgramOff(ConsoleContext& ctx);
// The link is about to be closed on purpose: the off a program needs first, and every off
// waiting, go out now.
void SendOffsBeforeClosing(ConsoleContext& ctx);
// What waits will never be sent: the link it was meant for has ended.
void DropWaitingCommands(ConsoleContext& ctx);
// Waiting or on the line.
bool CommandsWaiting(const ConsoleState& state);
bool OffWaiting(const ConsoleState& state);

// How many steps wait and the set value they lead to (UTF-8); empty when none waits.
std::string DescribeWaitingSteps(const ConsoleContext& ctx);

}  // namespace pelmora
