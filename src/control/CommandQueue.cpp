#include "control/CommandQueue.h"

#include <QLabel>
#include <algorithm>
#include <cstdio>

#include "control/ConsoleLink.h"
#include "control/Connection.h"
#include "control/ConsoleTimer.h"
#include "control/Freshness.h"
#include "control/LoadAndCalibration.h"
#include "control/LoadWatcher.h"
#include "control/ModeTable.h"
#include "control/Polling.h"
#include "control/SetpointCommands.h"
#include "control/SystemText.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

using Kind = QueuedCommand::Kind;

void Send(ConsoleContext& ctx, const QueuedCommand& command) {
    switch (command.kind) {
        case Kind::Step:
            SendStepNow(ctx, command.step);
            return;
        case Kind::Mode:
            SendModeNow(ctx, *command.mode);
            return;
        case Kind::LoadOn:
            SendLoadSwitchNow(ctx, true);
            return;
        case Kind::LoadOff:
            SendLoadSwitchNow(ctx, false);
            return;
        case Kind::Write:
            SendRegisterNow(ctx, command.reg, command.value);
            return;
    }
}

bool IsOff(const QueuedCommand& command) {
    return command.kind == Kind::LoadOff;
}

// The display of the register steps are sent to, when it has been read.
std::optional<RegisterDisplay> StepDisplay(const ConsoleContext& ctx) {
    const ConsoleState& s = ctx.state;
    const GbkText caption = TextOf(ctx.controls.标签1);
    if (s.setpointRegister != SetpointRegister(CheckedRadios(ctx.controls), caption)) {
        return std::nullopt;
    }
    for (const CalibrationRow& row : kCalibrationRows) {
        if (row.display.reg == *s.setpointRegister) return row.display;
    }
    for (const ConsoleMode& mode : kModes) {
        if (mode.setValue.display.reg == *s.setpointRegister) return mode.setValue.display;
    }
    return std::nullopt;
}

// The off goes out the moment the frame on the line has had its wait: at once when it has.
void SendOffSoon(ConsoleContext& ctx) {
    const std::int64_t remainingMs = ctx.state.lineQuietAtMs - ctx.端口1.NowMs();
    if (remainingMs <= 0) {
        SendNextWaiting(ctx);
        return;
    }
    ctx.时钟2.SetPeriod(0);
    ctx.时钟2.SetPeriod(static_cast<std::int32_t>(remainingMs));
}

}  // namespace

void QueueCommand(ConsoleContext& ctx, const QueuedCommand& command) {
    std::deque<QueuedCommand>& waiting = ctx.state.waiting;
    if (!IsOff(command)) {
        waiting.push_back(command);
        // A slot a full period from now, as after any frame; one already counting down is kept.
        if (waiting.size() == 1) RestartPollCountdown(ctx);
        ShowReadingLooks(ctx);
        return;
    }
    // Nothing given before the off may switch the load or move it once the off is asked.
    if (std::any_of(waiting.begin(), waiting.end(), IsOff)) return;
    const bool dropped = !waiting.empty();
    waiting.assign(1, command);
    if (dropped && ctx.watcher) ctx.watcher->CommandsDropped();
    ShowReadingLooks(ctx);
    SendOffSoon(ctx);
}

bool SendNextWaiting(ConsoleContext& ctx) {
    if (ctx.state.waiting.empty()) return false;
    const QueuedCommand command = ctx.state.waiting.front();
    ctx.state.waiting.pop_front();
    Send(ctx, command);
    ShowReadingLooks(ctx);
    return true;
}

void SendWaitingOffAtOnce(ConsoleContext& ctx) {
    std::deque<QueuedCommand>& waiting = ctx.state.waiting;
    if (std::none_of(waiting.begin(), waiting.end(), IsOff)) return;
    waiting.clear();
    ctx.端口1.SleepMs(static_cast<std::int32_t>(
        std::max<std::int64_t>(0, ctx.state.lineQuietAtMs - ctx.端口1.NowMs())));
    SendLoadSwitchNow(ctx, false);
}

void SendOffsBeforeClosing(ConsoleContext& ctx) {
    if (ctx.watcher && ctx.watcher->LinkClosing() && IsConnected(ctx)) {
        QueueCommand(ctx, {Kind::LoadOff, {}, nullptr});
    }
    SendWaitingOffAtOnce(ctx);
}

void DropWaitingCommands(ConsoleContext& ctx) {
    if (ctx.state.waiting.empty()) return;
    ctx.state.waiting.clear();
    ShowReadingLooks(ctx);
    if (ctx.watcher) ctx.watcher->CommandsDropped();
}

bool CommandsWaiting(const ConsoleState& state) {
    return !state.waiting.empty();
}

std::string DescribeWaitingSteps(const ConsoleContext& ctx) {
    const ConsoleState& s = ctx.state;
    std::int32_t steps = 0;
    std::int32_t target = s.setpointRaw;
    for (const QueuedCommand& command : s.waiting) {
        if (command.kind != Kind::Step) continue;
        ++steps;
        target = std::clamp(ComputeTarget(target, s.stepUnit, command.step), 0, s.setpointMax);
    }
    if (steps == 0) return {};
    std::string text = "等待发送的步进: " + std::to_string(steps) + " 个";
    const std::optional<RegisterDisplay> display = StepDisplay(ctx);
    if (!display) return text + " (尚未读到设定值)";
    const GbkText value =
        FixedText(static_cast<double>(target) / display->divisor, display->decimals);
    // A number and an ASCII suffix: the same bytes in GBK and UTF-8.
    return text + ", 将设为 " + std::string(value.begin(), value.end()) +
           std::string(display->suffix);
}

}  // namespace pelmora
