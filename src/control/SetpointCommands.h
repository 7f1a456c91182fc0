#pragma once

// The operator's commands that write the set value or the mode: the step buttons and the mode
// radios. A click queues its command; the command is computed and sent when its slot comes.

#include <cstdint>

#include "control/ConsoleContext.h"
#include "control/ModeTable.h"
#include "control/QueuedCommand.h"

namespace pelmora {

// setpointRaw ± stepUnit × displayUnits in double precision, truncated toward zero.
std::int32_t ComputeTarget(std::int32_t setpointRaw, std::int32_t stepUnit, Step step);

// before: the radios as they were before the click checked one of them.
void OnModeRadioClick(ConsoleContext& ctx, const ConsoleMode& mode, const ModeRadios& before);
void OnStepButtonClick(ConsoleContext& ctx, Step step);

// At the command's slot.
void SendStepNow(ConsoleContext& ctx, Step step);
void SendModeNow(ConsoleContext& ctx, const ConsoleMode& mode);
// A program's write of one holding register.
void SendRegisterNow(ConsoleContext& ctx, std::uint8_t reg, std::uint16_t value);

}  // namespace pelmora
