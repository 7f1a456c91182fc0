#pragma once

// Switching the input off at the end of a discharge, however it ended: the write is retried
// until the load confirms it (echo and read-back) or the time is up.

#include <chrono>
#include <optional>
#include <string>

#include "master/LoadSession.h"

namespace pelmora::ctl {

struct OffResult {
    std::optional<std::chrono::steady_clock::time_point> confirmedAt;
    int attempts = 0;
    std::string lastFailure;  // why the last attempt failed
};

OffResult SwitchOff(LoadSession& session, int unit, std::chrono::steady_clock::duration limit);

}  // namespace pelmora::ctl
