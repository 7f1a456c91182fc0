#include "control/Reconnection.h"

#include "control/CommandQueue.h"
#include "control/Connection.h"
#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "protocol/ReadResponse.h"
#include "text/ValueText.h"

namespace pelmora {

Reconnection::Reconnection(ConsoleTimer& timer) : timer_(timer) {}

void Reconnection::Begin() {
    waiting_ = true;
    awaitingLoad_ = false;
    attempts_ = 0;
    anotherDevice_.reset();
    timer_.SetPeriod(kRetryPeriodMs);
}

void Reconnection::End() {
    waiting_ = false;
    awaitingLoad_ = false;
    anotherDevice_.reset();
    timer_.SetPeriod(0);
}

void Reconnection::AwaitLoad() {
    awaitingLoad_ = true;
}

void Reconnection::FoundAnotherDevice(const std::string& path) {
    awaitingLoad_ = false;
    anotherDevice_ = path;
}

bool Reconnection::IsTheLoad(const LoadFingerprint& now) {
    if (!awaitingLoad_ || !load_) {
        load_ = now;
        return true;
    }
    return *load_ == now;
}

namespace {

void LetGoOfAnotherDevice(ConsoleContext& ctx) {
    const std::string device = ctx.端口1.Device();
    ctx.端口1.ClosePort();
    EndReadings(ctx, LinkState::OpenFailed);
    ctx.reconnection->FoundAnotherDevice(device);
}

}  // namespace

void OnRetryTick(ConsoleContext& ctx) {
    Reconnection* reconnection = ctx.reconnection;
    if (reconnection == nullptr || !reconnection->Waiting()) return;
    // A device that has not shown itself the load within a period is not taken as it.
    if (reconnection->AwaitingLoad()) LetGoOfAnotherDevice(ctx);
    reconnection->CountAttempt();
    ReopenConnection(ctx);
    if (ctx.state.linkState == LinkState::Connected) reconnection->AwaitLoad();
}

namespace {

constexpr std::int32_t kReadHoldingFunction = 3;

// Registers 8 to 11 of a settings reply's decimal byte texts: unit, function, count, then
// each register high byte first.
LoadFingerprint FingerprintOf(const ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    LoadFingerprint load{ctx.state.unit, {}};
    for (std::size_t i = 0; i < load.calibration.size(); ++i) {
        const std::size_t high = 3 + 2 * (kFirstCalibrationRegister + i);
        load.calibration[i] = static_cast<std::uint16_t>(ParseInteger(fields[high]) << 8 |
                                                         ParseInteger(fields[high + 1]));
    }
    return load;
}

}  // namespace

bool TakeSettingsReplyFromTheLoad(ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    Reconnection* reconnection = ctx.reconnection;
    if (reconnection == nullptr || !ctx.state.lastPollWasSettings ||
        fields.size() != static_cast<std::size_t>(ResponseLength) ||
        ParseInteger(fields[1]) != kReadHoldingFunction) {
        return true;
    }
    if (reconnection->IsTheLoad(FingerprintOf(ctx, fields))) {
        if (!reconnection->AwaitingLoad()) return true;
        reconnection->End();
        // Given before the load was known again: an off goes now, a step from a value shown
        // before the loss goes nowhere.
        SendWaitingOffAtOnce(ctx);
        DropWaitingCommands(ctx);
        return true;
    }
    LetGoOfAnotherDevice(ctx);
    return false;
}

std::string DescribeWaiting(int attempts, const std::optional<std::string>& anotherDevice) {
    if (anotherDevice) return AnotherDeviceText(*anotherDevice);
    return "设备已断开, 每秒重试一次 (已试 " + std::to_string(attempts) + " 次)";
}

}  // namespace pelmora
