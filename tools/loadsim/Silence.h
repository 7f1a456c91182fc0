#pragma once

// Whether the load answers: a load that falls silent while connected (switched off, its cable
// pulled) and later comes back. Silence comes at set times or at a signal's toggle.

#include <optional>

#include "loadsim/RequestFramer.h"

namespace pelmora::loadsim {

class Silence {
  public:
    // Silent from `from` on, until `until` when given.
    Silence(std::optional<Clock::time_point> from, std::optional<Clock::time_point> until);

    void toggle() { silent = !silent; }
    // Takes the set times up to now into account; true when the state changed.
    bool update(Clock::time_point now);
    bool active() const { return silent; }
    // When a set time falls due next.
    std::optional<Clock::time_point> nextChange() const;

  private:
    std::optional<Clock::time_point> from;
    std::optional<Clock::time_point> until;
    bool silent = false;
};

}  // namespace pelmora::loadsim
