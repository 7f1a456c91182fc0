#pragma once

// Taking a lost device up again: once a second the device is looked for where it is now, by
// the same-device rule (never the port rule's fallback), until it opens or the operator
// disconnects. A device that opens is taken as the load only once its first settings reply
// shows the calibration the load had: until then nothing but that read is sent, and another
// device is let go again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/ConsoleContext.h"
#include "link/SameDevice.h"
#include "text/GbkText.h"

namespace pelmora {

class ConsoleTimer;

class Reconnection {
  public:
    static constexpr std::int32_t kRetryPeriodMs = 1000;

    explicit Reconnection(ConsoleTimer& timer);

    // The device was lost: the first attempt comes a second from now.
    void Begin();
    // Back, or the operator ended the waiting.
    void End();
    // One attempt is about to be made.
    void CountAttempt() { ++attempts_; }

    // A device opened: its first settings reply is awaited, within a retry period.
    void AwaitLoad();
    // That reply came from another device at path: the attempts go on.
    void FoundAnotherDevice(const std::string& path);
    // A connect by the operator, or another unit: the load is whatever answers next.
    void ForgetLoad() { load_.reset(); }
    // The load as its settings reply shows it: false when, awaited after a loss, the reply is
    // not from the load that was lost. Any other reply is remembered as the load.
    bool IsTheLoad(const LoadFingerprint& now);

    // The load as its settings replies showed it, once one came.
    const std::optional<LoadFingerprint>& Load() const { return load_; }
    bool Waiting() const { return waiting_; }
    bool AwaitingLoad() const { return awaitingLoad_; }
    int Attempts() const { return attempts_; }
    const std::optional<std::string>& AnotherDevice() const { return anotherDevice_; }

  private:
    ConsoleTimer& timer_;
    bool waiting_ = false;
    bool awaitingLoad_ = false;
    int attempts_ = 0;
    std::optional<LoadFingerprint> load_;
    std::optional<std::string> anotherDevice_;
};

// The retry timer's tick: one reopen; the waiting ends when the load answers there.
void OnRetryTick(ConsoleContext& ctx);

// A verified settings reply before it is decoded: false when it came from another device,
// which is then let go and waited past.
bool TakeSettingsReplyFromTheLoad(ConsoleContext& ctx, const std::vector<GbkText>& fields);

// The indicator's tooltip while the console waits for the device (UTF-8).
std::string DescribeWaiting(int attempts, const std::optional<std::string>& anotherDevice);

}  // namespace pelmora
