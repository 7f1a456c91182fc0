#include "control/Polling.h"

#include "control/CommandQueue.h"
#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "control/Freshness.h"
#include "control/ReadingsObserver.h"
#include "control/Reconnection.h"
#include "control/Receive.h"
#include "protocol/Frames.h"

namespace pelmora {

void OnPollTick(ConsoleContext& ctx) {
    JudgePendingPoll(ctx);
    // A device back after a loss is only read until it shows that it is the load.
    const bool awaitingLoad = ctx.reconnection != nullptr && ctx.reconnection->AwaitingLoad();
    if (!awaitingLoad && SendNextWaiting(ctx)) return;
    const bool askSettings = awaitingLoad || !ctx.state.lastPollWasSettings;
    const CommandFrame& poll = askSettings ? FrameReadSettings : FrameReadMeasurements;
    if (ctx.端口1.SendBytes(AddressedTo(poll, ctx.state.unit))) {
        ctx.state.health.PollSent();
        ctx.state.lineQuietAtMs = ctx.端口1.NowMs() + kPollPeriodMs;
    }
    ctx.state.lastPollWasSettings = askSettings;
    if (!askSettings && ctx.readings) ctx.readings->MeasurementRequested();
    ResetAssembler(ctx);
}

void RestartPollCountdown(ConsoleContext& ctx) {
    ctx.时钟2.SetPeriod(0);
    ctx.时钟2.SetPeriod(kPollPeriodMs);
}

std::optional<CommandVerdict> QuietWindow(ConsoleContext& ctx,
                                          const std::function<SentCommand()>& sendStep,
                                          std::int32_t secondWaitMs) {
    ctx.时钟2.SetPeriod(0);
    const SentCommand sent = sendStep();
    ResetAssembler(ctx);
    ctx.端口1.SleepMs(secondWaitMs);
    ctx.state.lineQuietAtMs = ctx.端口1.NowMs();
    const std::optional<CommandVerdict> verdict = CheckCommand(ctx, sent);
    ctx.时钟2.SetPeriod(kPollPeriodMs);
    return verdict;
}

}  // namespace pelmora
