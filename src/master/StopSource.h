#pragma once

// What ends a run's wait early: a signal on the command line, the Stop of a window.

#include <chrono>
#include <optional>
#include <string>

namespace pelmora::ctl {

class StopSource {
  public:
    virtual ~StopSource() = default;
    // The stop that came by the deadline, if one did; a past deadline only looks.
    virtual std::optional<int> WaitUntil(std::chrono::steady_clock::time_point deadline) = 0;
    // A stop in words: "SIGTERM".
    virtual std::string NameOf(int stop) const = 0;
};

}  // namespace pelmora::ctl
