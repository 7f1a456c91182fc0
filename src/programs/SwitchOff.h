#pragma once

// Switching the input off at the end of a run, however it ended: the write is retried until
// the load confirms it (echo and read-back) or the time is up. A device that went away is
// reopened once a second meanwhile, for longer: it may come back.

#include <chrono>
#include <optional>
#include <string>

#include "master/StopSource.h"
#include "programs/ProgramLoad.h"

namespace pelmora::ctl {

inline constexpr std::chrono::seconds kOffConfirmLimit{10};

struct OffLimits {
    // How long a load that is there but does not confirm is asked.
    std::chrono::steady_clock::duration answering = kOffConfirmLimit;
    // How long a device that went away is waited for; a stop signal ends that wait early.
    std::chrono::steady_clock::duration lost = std::chrono::minutes(10);
};

struct OffResult {
    std::optional<std::chrono::steady_clock::time_point> confirmedAt;
    int attempts = 0;
    std::string lastFailure;                // why the last attempt failed
    std::chrono::steady_clock::duration limit{};  // the limit that ended an unconfirmed off
};

OffResult SwitchOff(ProgramLoad& load, const OffLimits& limits, StopSource& stops);

}  // namespace pelmora::ctl
