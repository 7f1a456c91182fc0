#include "control/Polling.h"

#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "control/ReadingsObserver.h"
#include "control/Receive.h"
#include "protocol/Frames.h"

namespace pelmora {

void OnPollTick(ConsoleContext& ctx) {
    if (!ctx.state.lastPollWasSettings) {
        ctx.端口1.SendBytes(FrameReadSettings);
        ctx.state.lastPollWasSettings = true;
    } else {
        ctx.端口1.SendBytes(FrameReadMeasurements);
        ctx.state.lastPollWasSettings = false;
        if (ctx.readings) ctx.readings->MeasurementRequested();
    }
    ResetAssembler(ctx);
}

void QuietWindow(ConsoleContext& ctx, const std::function<void()>& sendStep,
                 std::int32_t secondWaitMs) {
    ctx.时钟2.SetPeriod(0);
    ctx.端口1.SleepMs(kQuietWaitMs);
    sendStep();
    ResetAssembler(ctx);
    ctx.端口1.SleepMs(secondWaitMs);
    ctx.时钟2.SetPeriod(kPollPeriodMs);
}

}  // namespace pelmora
