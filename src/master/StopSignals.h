#pragma once

// Ctrl-C, SIGTERM and SIGHUP as events to wait for: blocked and read from a signalfd, so that
// they never cut a Modbus exchange in half and are seen between exchanges.

#include <chrono>
#include <optional>

#include "master/StopSource.h"

namespace pelmora::ctl {

class StopSignals : public StopSource {
  public:
    // The signals stay blocked for the rest of the program: a second one that arrives while
    // the first is being handled must not end it by default.
    StopSignals();
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that arrived by the deadline, if one did; a past deadline only looks.
    std::optional<int> WaitUntil(std::chrono::steady_clock::time_point deadline) override;
    std::string NameOf(int signal) const override;
    // For a poll() loop of the caller's own: readable when a signal is waiting.
    int Descriptor() const { return fd; }

  private:
    int fd = -1;
};

// "SIGTERM"
const char* SignalName(int signal);

}  // namespace pelmora::ctl
