#include "control/SetpointCommands.h"

#include <QComboBox>
#include <QLabel>
#include <cmath>

#include "control/CommandQueue.h"
#include "control/Connection.h"
#include "control/SystemText.h"
#include "protocol/Frames.h"

namespace pelmora {
namespace {

SentCommand SendStep(ConsoleContext& ctx, Step step) {
    if (!IsConnected(ctx)) {
        return {};
    }
    ConsoleState& s = ctx.state;
    const ModeRadios radios = CheckedRadios(ctx.controls);
    const GbkText caption = TextOf(ctx.controls.标签1);
    // Until the addressed register has been read, setpointRaw belongs to another register
    // (or to none): writing from it would set the load to a value nobody chose.
    if (s.setpointRegister != SetpointRegister(radios, caption)) {
        return {SentCommand::Kind::HeldBack, {}};
    }
    const SetpointFrame built =
        BuildSetpointFrame({TextOf(ctx.controls.设备ID), radios, caption,
                            ComputeTarget(s.setpointRaw, s.stepUnit, step), s.setpointMax});
    // A step past 0 or past the largest value moves nothing the load holds.
    if (built.targetRaw == s.setpointRaw) return {SentCommand::Kind::Unchanged, built.frame};
    s.targetRaw = built.targetRaw;
    s.writeFrame = built.frame;
    return SendCommand(ctx, *s.writeFrame);
}

}  // namespace

std::int32_t ComputeTarget(std::int32_t setpointRaw, std::int32_t stepUnit, Step step) {
    const double product = static_cast<double>(stepUnit) * step.displayUnits;
    const double base = static_cast<double>(setpointRaw);
    return static_cast<std::int32_t>(std::trunc(step.up ? base + product : base - product));
}

void OnModeRadioClick(ConsoleContext& ctx, const ConsoleMode& mode, const ModeRadios& before) {
    if (!IsConnected(ctx)) {
        return;
    }
    // The radios show the load's mode: the clicked one is checked once the load has taken it.
    ShowModeRadios(ctx.controls, before);
    QueueCommand(ctx, {QueuedCommand::Kind::Mode, {}, &mode});
}

void OnStepButtonClick(ConsoleContext& ctx, Step step) {
    QueueCommand(ctx, {QueuedCommand::Kind::Step, step, nullptr});
}

SentCommand SendStepNow(ConsoleContext& ctx, Step step) {
    return SendStep(ctx, step);
}

void StepConcluded(ConsoleContext& ctx, std::optional<CommandVerdict> verdict) {
    // The load holds the target now: a second press before the next settings reply adds a
    // further step. A step it did not confirm leaves the next one starting from what was read.
    if (verdict == CommandVerdict::Confirmed) ctx.state.setpointRaw = ctx.state.targetRaw;
}

SentCommand SendModeNow(ConsoleContext& ctx, const ConsoleMode& mode, std::uint8_t unit) {
    if (!IsConnected(ctx)) return {};
    return SendCommand(ctx, AddressedTo(mode.frame, unit));
}

void ModeConcluded(ConsoleContext& ctx, const ConsoleMode& mode,
                   std::optional<CommandVerdict> verdict) {
    if (!verdict || verdict == CommandVerdict::Rejected) return;
    // Taken, or perhaps taken: the set value read so far may belong to the mode left.
    ctx.state.setpointRegister.reset();
    if (verdict != CommandVerdict::Confirmed) return;
    SetText(ctx.controls.标签1, SystemText(mode.setValue.caption));
    ModeRadios checked;
    checked.*mode.checked = true;
    ShowModeRadios(ctx.controls, checked);
}

SentCommand SendRegisterNow(ConsoleContext& ctx, std::uint8_t reg, std::uint16_t value,
                            std::uint8_t unit) {
    if (!IsConnected(ctx)) return {};
    return SendCommand(ctx, WriteRegisterFrame(unit, reg, value));
}

void RegisterConcluded(ConsoleContext& ctx, std::optional<CommandVerdict> verdict) {
    // The set value read so far may be the one written over, or belong to a mode left.
    if (verdict && verdict != CommandVerdict::Rejected) ctx.state.setpointRegister.reset();
}

}  // namespace pelmora
