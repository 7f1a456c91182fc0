#pragma once

// How every run that switches the input on begins and ends: refused when the input is
// already on, and ended by switching it off and confirming it, whatever came before.

#include <chrono>
#include <optional>
#include <string>

#include "master/LoadSession.h"
#include "programs/DischargeTally.h"

namespace pelmora::ctl {

inline constexpr std::chrono::seconds kOffConfirmLimit{10};

// What the user is told when the off could not be confirmed.
inline constexpr const char* kMayStillDraw =
    "the load may still be drawing current: switch it off at the load";

struct StartState {
    Counters counters;  // the load's, before the start
    bool inputOn = false;
};

// The load before the start. Throws CtlFailure(Usage) when its input is on and force was not
// given, and whatever the reads throw: nothing has been written then.
StartState ReadBeforeStart(LoadSession& session, int unit, bool force);

struct OffEnding {
    std::optional<std::chrono::steady_clock::time_point> confirmedAt;
    std::optional<Counters> counters;  // read once the off was confirmed
    std::string notConfirmed;          // the stderr line when it was not
};

// The input off, retried until the load confirms it or kOffConfirmLimit passes.
OffEnding EndWithInputOff(LoadSession& session, int unit);

}  // namespace pelmora::ctl
