/*
 * Repeats the connect on a timer while a lost device is awaited. Begin starts the timer and the
 * count afresh; End stops the timer but leaves the count.
 */
#include "control/Reconnection.h"

#include "control/Connection.h"
#include "control/ConsoleTimer.h"

namespace pelmora {

Reconnection::Reconnection(ConsoleTimer& timer) : timer_(timer) {}

void Reconnection::Begin() {
    waiting_ = true;
    attempts_ = 0;
    timer_.SetPeriod(kRetryPeriodMs);
}

void Reconnection::End() {
    waiting_ = false;
    timer_.SetPeriod(0);
}

void OnRetryTick(ConsoleContext& ctx) {
    Reconnection* reconnection = ctx.reconnection;
    if (reconnection == nullptr || !reconnection->Waiting()) return;
    // Counted before the open, so the number already includes the attempt under way.
    reconnection->CountAttempt();
    OpenConnection(ctx);
    if (IsConnected(ctx)) reconnection->End();
}

std::string DescribeWaiting(int attempts) {
    return "设备已断开, 每秒重试一次 (已试 " + std::to_string(attempts) + " 次)";
}

}  // namespace pelmora
