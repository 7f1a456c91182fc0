#include "control/CommandQueue.h"

#include <QLabel>
#include <algorithm>
#include <cstdio>

#include "control/CommandCheck.h"
#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "control/Freshness.h"
#include "control/Connection.h"
#include "control/LoadAndCalibration.h"
#include "control/LoadWatcher.h"
#include "control/ModeTable.h"
#include "control/Polling.h"
#include "control/Receive.h"
#include "control/Reconnection.h"
#include "control/SetpointCommands.h"
#include "control/SystemText.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

using Kind = QueuedCommand::Kind;

SentCommand Begin(ConsoleContext& ctx, const QueuedCommand& command) {
    switch (command.kind) {
        case Kind::Step:
            return SendStepNow(ctx, command.step);
        case Kind::Mode:
            return SendModeNow(ctx, *command.mode, command.unit);
        case Kind::LoadOn:
            return SendLoadSwitchNow(ctx, true, command.unit);
        case Kind::LoadOff:
            return SendLoadSwitchNow(ctx, false, command.unit);
        case Kind::Write:
            return SendRegisterNow(ctx, command.reg, command.value, command.unit);
    }
    return {};
}

void Conclude(ConsoleContext& ctx, const QueuedCommand& command,
              std::optional<CommandVerdict> verdict) {
    switch (command.kind) {
        case Kind::Step:
            StepConcluded(ctx, verdict);
            return;
        case Kind::Mode:
            ModeConcluded(ctx, *command.mode, verdict);
            return;
        case Kind::Write:
            RegisterConcluded(ctx, verdict);
            return;
        case Kind::LoadOn:
        case Kind::LoadOff:
            return;
    }
}

void TellDropped(ConsoleContext& ctx) {
    if (ctx.watcher) ctx.watcher->CommandsDropped();
}

void TellJudged(ConsoleContext& ctx, const SentCommand& sent,
                std::optional<CommandVerdict> verdict) {
    if (ctx.watcher) ctx.watcher->CommandJudged(sent.frame, verdict);
}

std::int32_t SecondWaitOf(const QueuedCommand& command) {
    return command.kind == Kind::LoadOn ? kLoadOnWaitMs : kQuietWaitMs;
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

// The off goes out the moment the frame on the line has had its wait: at once when it has. A
// command on the line sends it as soon as it is judged. A device back after a loss is only
// read until it shows that it is the load; the off goes the moment it does.
void SendOffSoon(ConsoleContext& ctx) {
    if (ctx.state.onLine) return;
    if (ctx.reconnection != nullptr && ctx.reconnection->AwaitingLoad()) return;
    const std::int64_t remainingMs = ctx.state.lineQuietAtMs - ctx.端口1.NowMs();
    if (remainingMs <= 0) {
        SendNextWaiting(ctx);
        return;
    }
    ctx.时钟2.SetPeriod(0);
    ctx.时钟2.SetPeriod(static_cast<std::int32_t>(remainingMs));
}

}  // namespace

void QueueCommand(ConsoleContext& ctx, QueuedCommand command) {
    command.unit = ctx.state.unit;
    std::deque<QueuedCommand>& waiting = ctx.state.waiting;
    if (!IsOff(command)) {
        waiting.push_back(command);
        // Slots come as the poll runs; a stopped poll is started, as after any command.
        if (ctx.时钟2.Period() == 0) RestartPollCountdown(ctx);
        ShowReadingLooks(ctx);
        return;
    }
    // Nothing given before the off may switch the load or move it once the off is asked.
    if (OffWaiting(ctx.state)) return;
    const bool dropped = !waiting.empty();
    waiting.assign(1, command);
    if (dropped) TellDropped(ctx);
    ShowReadingLooks(ctx);
    SendOffSoon(ctx);
}

bool SendNextWaiting(ConsoleContext& ctx) {
    std::deque<QueuedCommand>& waiting = ctx.state.waiting;
    while (!waiting.empty()) {
        const QueuedCommand command = waiting.front();
        waiting.pop_front();
        const SentCommand sent = Begin(ctx, command);
        if (sent.kind == SentCommand::Kind::Unchanged) continue;
        ctx.state.onLine = CommandOnLine{command, sent};
        BeginSecondWait(ctx, SecondWaitOf(command));
        ShowReadingLooks(ctx);
        return true;
    }
    ShowReadingLooks(ctx);
    return false;
}

void ConcludeCommandOnLine(ConsoleContext& ctx) {
    if (!ctx.state.onLine) return;
    const CommandOnLine done = *ctx.state.onLine;
    ctx.state.onLine.reset();
    const std::optional<CommandVerdict> verdict = CheckCommand(ctx, done.sent);
    Conclude(ctx, done.command, verdict);
    EndSecondWait(ctx);
    TellJudged(ctx, done.sent, verdict);
    ShowReadingLooks(ctx);
}

void SendWaitingOffAtOnce(ConsoleContext& ctx) {
    std::deque<QueuedCommand>& waiting = ctx.state.waiting;
    const auto off = std::find_if(waiting.begin(), waiting.end(), IsOff);
    if (off == waiting.end()) return;
    const QueuedCommand command = *off;
    waiting.clear();
    // Whatever is on the line has its wait first; its verdict no longer matters.
    ctx.端口1.SleepMs(static_cast<std::int32_t>(
        std::max<std::int64_t>(0, ctx.state.lineQuietAtMs - ctx.端口1.NowMs())));
    ctx.state.onLine.reset();
    ResetAssembler(ctx);
    const SentCommand sent = SendLoadSwitchNow(ctx, false, command.unit);
    ctx.端口1.SleepMs(kQuietWaitMs);
    const std::optional<CommandVerdict> verdict = CheckCommand(ctx, sent);
    ctx.state.lineQuietAtMs = ctx.端口1.NowMs();
    TellJudged(ctx, sent, verdict);
}

void QueueProgramOff(ConsoleContext& ctx) {
    if (ctx.watcher && ctx.watcher->LinkClosing()) {
        QueueCommand(ctx, {QueuedCommand::Kind::LoadOff, {}, nullptr});
    }
}

void SendOffsBeforeClosing(ConsoleContext& ctx) {
    if (IsConnected(ctx)) QueueProgramOff(ctx);
    SendWaitingOffAtOnce(ctx);
}

void KeepOnlyWaitingOff(ConsoleContext& ctx) {
    std::deque<QueuedCommand>& waiting = ctx.state.waiting;
    const auto dropped = std::erase_if(waiting, [](const QueuedCommand& c) { return !IsOff(c); });
    ShowReadingLooks(ctx);
    if (dropped > 0) TellDropped(ctx);
}

void DropWaitingCommands(ConsoleContext& ctx) {
    if (ctx.state.waiting.empty() && !ctx.state.onLine) return;
    ctx.state.waiting.clear();
    ctx.state.onLine.reset();
    ShowReadingLooks(ctx);
    TellDropped(ctx);
}

bool CommandsWaiting(const ConsoleState& state) {
    return !state.waiting.empty() || state.onLine;
}

bool OffWaiting(const ConsoleState& state) {
    return std::any_of(state.waiting.begin(), state.waiting.end(), IsOff);
}

std::string DescribeWaitingSteps(const ConsoleContext& ctx) {
    const ConsoleState& s = ctx.state;
    std::int32_t steps = 0;
    // A step on the line is on its way to its target.
    const bool stepOnLine = s.onLine && s.onLine->command.kind == Kind::Step &&
                            s.onLine->sent.kind == SentCommand::Kind::Sent;
    std::int32_t target = stepOnLine ? s.targetRaw : s.setpointRaw;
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
