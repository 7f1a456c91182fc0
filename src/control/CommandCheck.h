#pragma once

// Whether the load took a command. What came back within the command's quiet window is judged
// before it is dropped; a command in doubt turns red the field it is about (ONOFF for the
// input switch, 设定值 for the rest), and so does a step that was not sent.

#include <optional>

#include "control/ConsoleContext.h"
#include "control/QueuedCommand.h"
#include "protocol/CommandReply.h"
#include "protocol/Frames.h"

namespace pelmora {

// Sends frame when the link is up, and says what happened.
SentCommand SendCommand(ConsoleContext& ctx, const CommandFrame& frame);

// At the end of the quiet window, once the load has had its time to answer: the verdict on
// what came back, counted and shown. Nothing when nothing was sent.
std::optional<CommandVerdict> CheckCommand(ConsoleContext& ctx, const SentCommand& sent);

}  // namespace pelmora
