#include "control/SetpointCommands.h"

#include <QComboBox>
#include <QLabel>
#include <cmath>

#include "control/Connection.h"
#include "control/ConsoleLink.h"
#include "control/Polling.h"
#include "control/SystemText.h"
#include "protocol/Frames.h"

namespace pelmora {
namespace {

void SendStep(ConsoleContext& ctx, Step step) {
    if (!IsConnected(ctx)) {
        return;
    }
    ConsoleState& s = ctx.state;
    const ModeRadios radios = CheckedRadios(ctx.controls);
    const GbkText caption = TextOf(ctx.controls.标签1);
    // Until the addressed register has been read, setpointRaw belongs to another register
    // (or to none): writing from it would set the load to a value nobody chose.
    if (s.setpointRegister != SetpointRegister(radios, caption)) {
        return;
    }
    s.targetRaw = ComputeTarget(s.setpointRaw, s.stepUnit, step);
    const SetpointFrame built = BuildSetpointFrame(
        {TextOf(ctx.controls.设备ID), radios, caption, s.targetRaw, s.setpointMax});
    s.targetRaw = built.targetRaw;
    s.writeFrame = built.frame;
    if (ctx.端口1.SendBytes(*s.writeFrame)) {
        // A second press before the next settings reply then adds a further step.
        s.setpointRaw = s.targetRaw;
    }
}

}  // namespace

std::int32_t ComputeTarget(std::int32_t setpointRaw, std::int32_t stepUnit, Step step) {
    const double product = static_cast<double>(stepUnit) * step.displayUnits;
    const double base = static_cast<double>(setpointRaw);
    return static_cast<std::int32_t>(std::trunc(step.up ? base + product : base - product));
}

void OnModeRadioClick(ConsoleContext& ctx, const ConsoleMode& mode) {
    if (!IsConnected(ctx)) {
        return;
    }
    SetText(ctx.controls.标签1, SystemText(mode.setValue.caption));
    ctx.state.setpointRegister.reset();
    QuietWindow(
        ctx, [&] { ctx.端口1.SendBytes(mode.frame); }, kQuietWaitMs);
}

void OnStepButtonClick(ConsoleContext& ctx, Step step) {
    QuietWindow(
        ctx, [&] { SendStep(ctx, step); }, kQuietWaitMs);
}

}  // namespace pelmora
