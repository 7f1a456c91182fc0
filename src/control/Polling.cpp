#include "control/Polling.h"

#include <algorithm>

#include "control/CommandQueue.h"
#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "control/Freshness.h"
#include "control/ReadingsObserver.h"
#include "control/Reconnection.h"
#include "control/Receive.h"
#include "control/SlotChoice.h"
#include "protocol/Frames.h"
#include "protocol/ReadingAge.h"

#include <chrono>

namespace pelmora {
namespace {

// While commands wait, the settings are asked for this long after their last reply: a request
// may wait two slots for its turn (a command, then the measurements), so the set value is read
// anew before it turns grey. Until then it may show amber, which it is: the load is being
// stepped away from it.
constexpr std::chrono::milliseconds kSettingsDue =
    kStaleAfter - 4 * std::chrono::milliseconds(kPollPeriodMs);

// Also when the register a step goes to has not been read since the mode or the calibration
// changed: a step before that reply would be held back.
bool SettingsWanted(const ConsoleContext& ctx) {
    if (ctx.state.settingsAskedSinceCommand) return false;
    const std::optional<std::int64_t>& at = ctx.state.shown.settingsAtMs;
    return !at || !ctx.state.setpointRegister ||
           std::chrono::milliseconds(ctx.端口1.NowMs() - *at) > kSettingsDue;
}

void SendPoll(ConsoleContext& ctx, bool askSettings) {
    const CommandFrame& poll = askSettings ? FrameReadSettings : FrameReadMeasurements;
    if (ctx.端口1.SendBytes(AddressedTo(poll, ctx.state.unit))) {
        ctx.state.health.PollSent();
        ctx.state.lineQuietAtMs = ctx.端口1.NowMs() + kPollPeriodMs;
    }
    ctx.state.lastPollWasSettings = askSettings;
    ctx.state.lastSlotWasCommand = false;
    if (askSettings) ctx.state.settingsAskedSinceCommand = true;
    if (!askSettings && ctx.readings) ctx.readings->MeasurementRequested();
    ResetAssembler(ctx);
}

}  // namespace

void OnPollTick(ConsoleContext& ctx) {
    // The end of a command's second wait is a slot: the line has been quiet since its frame.
    const bool commandJudged = ctx.state.onLine.has_value();
    if (commandJudged) {
        ConcludeCommandOnLine(ctx);
    } else {
        JudgePendingPoll(ctx);
    }
    const ConsoleState& s = ctx.state;
    // A device back after a loss is only read until it shows that it is the load.
    const bool awaitingLoad = ctx.reconnection != nullptr && ctx.reconnection->AwaitingLoad();
    const Slot slot = awaitingLoad ? Slot::Settings
                                   : ChooseSlot({OffWaiting(s), CommandsWaiting(s), s.lastSlotWasCommand,
                                                 s.lastPollWasSettings, SettingsWanted(ctx)});
    if (slot == Slot::Command && SendNextWaiting(ctx)) return;
    SendPoll(ctx, slot == Slot::Settings);
    if (commandJudged) RestartPollCountdown(ctx);
}

void RestartPollCountdown(ConsoleContext& ctx) {
    ctx.时钟2.SetPeriod(0);
    ctx.时钟2.SetPeriod(kPollPeriodMs);
}

void BeginSecondWait(ConsoleContext& ctx, std::int32_t secondWaitMs) {
    ResetAssembler(ctx);
    ctx.state.lastSlotWasCommand = true;
    ctx.state.settingsAskedSinceCommand = false;
    ctx.state.lineQuietAtMs = ctx.端口1.NowMs() + secondWaitMs;
    ctx.时钟2.SetPeriod(0);
    ctx.时钟2.SetPeriod(std::max<std::int32_t>(secondWaitMs, 1));
}

void EndSecondWait(ConsoleContext& ctx) {
    ctx.state.lineQuietAtMs = ctx.端口1.NowMs();
}

}  // namespace pelmora
