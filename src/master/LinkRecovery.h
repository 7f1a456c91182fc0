#pragma once

// A device that went away, taken up again: let go at once, reopened at most once a second
// with the port named afresh each time, and every loss, attempt and return told in words, for
// a stderr line or an event row. Whatever polls a load (the watch, a discharge, a program)
// calls Tend before each exchange and waits through WaitUntil.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "master/LoadSession.h"
#include "master/StopSource.h"

namespace pelmora::ctl {

class LinkRecovery {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRetryPeriod{1};

    // AnotherDevice: an attempt found a device that is not the load, told once until that
    // changes; the attempts meanwhile are AttemptFailed as ever.
    enum class Change { Lost, AttemptFailed, AnotherDevice, Back };
    struct Event {
        Change change = Change::Lost;
        int attempt = 0;   // of this loss, from 1
        std::string text;  // "/dev/ttyUSB0: link lost; reopening it once a second"
    };

    LinkRecovery(LoadSession& session, std::function<void(const Event&)> onEvent);

    // Takes note of a loss the last exchange found, and reopens when an attempt is due.
    void Tend(Clock::time_point now = Clock::now());
    // Waits for a stop signal until the deadline, tending the link meanwhile; the signal, if
    // one came.
    std::optional<int> WaitUntil(StopSource& stops, Clock::time_point deadline);

    bool Down() const { return down; }
    // When the link went down; nothing while it is up.
    std::optional<Clock::time_point> DownSince() const;

  private:
    LoadSession& session;
    std::function<void(const Event&)> onEvent;
    bool down = false;
    int attempts = 0;
    Clock::time_point since;
    Clock::time_point nextAttempt;
    bool anotherDeviceTold = false;
};

}  // namespace pelmora::ctl
