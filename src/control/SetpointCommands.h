#pragma once

// The operator's commands that write the set value or the mode: the step buttons and the mode
// radios. A click queues its command; the command is computed and sent when its slot comes.

#include <cstdint>
#include <optional>

#include "control/ConsoleContext.h"
#include "control/CommandCheck.h"
#include "control/ModeTable.h"
#include "control/QueuedCommand.h"

namespace pelmora {

// setpointRaw ± stepUnit × displayUnits in double precision, truncated toward zero.
std::int32_t ComputeTarget(std::int32_t setpointRaw, std::int32_t stepUnit, Step step);

// before: the radios as they were before the click checked one of them.
void OnModeRadioClick(ConsoleContext& ctx, const ConsoleMode& mode, const ModeRadios& before);
void OnStepButtonClick(ConsoleContext& ctx, Step step);

// At the command's slot: the frame goes out, or why not.
SentCommand SendStepNow(ConsoleContext& ctx, Step step);
SentCommand SendModeNow(ConsoleContext& ctx, const ConsoleMode& mode, std::uint8_t unit);
// At the end of its second wait, with the verdict on what came back (none when nothing went).
void StepConcluded(ConsoleContext& ctx, std::optional<CommandVerdict> verdict);
void ModeConcluded(ConsoleContext& ctx, const ConsoleMode& mode,
                   std::optional<CommandVerdict> verdict);
// A program's write of one holding register.
SentCommand SendRegisterNow(ConsoleContext& ctx, std::uint8_t reg, std::uint16_t value,
                            std::uint8_t unit);
void RegisterConcluded(ConsoleContext& ctx, std::optional<CommandVerdict> verdict);

}  // namespace pelmora
