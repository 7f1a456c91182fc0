#pragma once

// Whether the device is plugged in: an adapter that drops out and comes back under a new name.
// The plug is pulled and put back at set times (every AFTER seconds plugged in, for FOR
// seconds each time) or at a signal's toggle.

#include <optional>

#include "loadsim/RequestFramer.h"

namespace pelmora::loadsim {

struct ReplugPlan {
    double afterSeconds = 0;
    double forSeconds = 0;
    bool operator==(const ReplugPlan&) const = default;
};

class Plug {
  public:
    Plug(std::optional<ReplugPlan> plan, Clock::time_point start);

    // A signal: pulls the plug, or puts it back. With a plan the next set time counts from now.
    void toggle(Clock::time_point now);
    // Takes a set time that has come by now into account; true when the state changed.
    bool update(Clock::time_point now);
    bool pluggedIn() const { return in; }
    std::optional<Clock::time_point> nextChange() const { return change; }

  private:
    void flip(Clock::time_point now);

    std::optional<ReplugPlan> plan;
    std::optional<Clock::time_point> change;
    bool in = true;
};

}  // namespace pelmora::loadsim
