#pragma once

// The real serial link, timers and wait the console runs on, behind the handlers' seam.

#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"
#include "link/SameDevice.h"
#include "link/SerialLink.h"
#include "link/UiTimer.h"

namespace pelmora {

class SerialLinkPort final : public ConsoleLink {
  public:
    SerialLinkPort();

    void SetEvents(Events events) override;
    void SetPortNumber(std::int32_t n) override;
    void SetBaudRate(std::int32_t rate) override;
    bool OpenPort() override;
    bool ReopenPort() override;
    void ClosePort() override;
    std::string Device() const override { return device_; }
    std::optional<OpenFailure> LastOpenFailure() const override;
    bool SendBytes(std::span<const std::uint8_t> bytes) override;
    void DeliverPending() override;
    void SleepMs(std::int32_t ms) override;
    std::int64_t NowMs() const override;
    int LineDescriptor() const override { return link_.LineDescriptor(); }
    std::optional<DeviceOrigin> Origin() const override { return origin_; }

    const SerialLink& link() const { return link_; }

  private:
    SerialLink link_;
    Events events_;
    std::string device_;
    // How the device was named and found at the last open by the port number.
    std::optional<DeviceOrigin> origin_;
    // A reopen that found no device where it is looked for.
    std::optional<OpenFailure> missing_;
};

class UiTimerPort final : public ConsoleTimer {
  public:
    UiTimerPort();

    void SetPeriod(std::int32_t ms) override;
    std::int32_t Period() const override;
    void SetBeforeTick(std::function<void()> beforeTick) override;
    void SetTick(std::function<void()> tick) override;

    UiTimer& timer() { return timer_; }

  private:
    UiTimer timer_;
    std::function<void()> tick_;
};

struct SystemIo {
    SerialLinkPort 端口1;
    UiTimerPort 时钟1;  // the log timer
    UiTimerPort 时钟2;  // the poll timer
    UiTimerPort retryTimer;  // takes a lost device up again
    UiTimerPort ageTimer;    // a value's look changes with its age
};

}  // namespace pelmora
