#pragma once

// Taking a lost device up again: once a second the port number is opened afresh, exactly as a
// click on "联机" opens it, until an open succeeds or the operator disconnects.

#include <cstdint>
#include <string>

#include "control/ConsoleContext.h"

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

    bool Waiting() const { return waiting_; }
    int Attempts() const { return attempts_; }

  private:
    ConsoleTimer& timer_;
    bool waiting_ = false;
    int attempts_ = 0;
};

// The retry timer's tick: one open as at a connect; the waiting ends when it opened.
void OnRetryTick(ConsoleContext& ctx);

// The indicator's tooltip while the console waits for the device (UTF-8).
std::string DescribeWaiting(int attempts);

}  // namespace pelmora
