#pragma once

// A discharge: the test program of one step at one setting, which runs until a guard trips
// (the cutoff or a limit), a signal comes or an error happens, and then, however it ended,
// switches the input off and confirms it. It writes its own columns and summary.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "master/ExitStatus.h"
#include "master/StopSource.h"
#include "programs/ProgramLoad.h"
#include "records/StatusLine.h"
#include "programs/DischargeGuards.h"
#include "programs/DischargeRecord.h"
#include "programs/DischargeTally.h"
#include "programs/RunEnds.h"

namespace pelmora::ctl {

struct DischargePlan {
    RegulationMode mode = RegulationMode::CC;
    std::uint16_t setRaw = 0;
    GuardLimits limits;
    std::chrono::nanoseconds interval = std::chrono::seconds(1);
    bool force = false;
    // How long the off waits for a device that went away to come back.
    std::chrono::nanoseconds offDeadline = std::chrono::minutes(10);
};

struct DischargeResult {
    ExitStatus status = ExitStatus::Done;
    std::string stopped;                 // why, in the summary's words
    std::optional<std::string> message;  // the stderr line of a status other than 0
    DischargeTally tally{Counters{}};
};

// Throws CtlFailure only before the first write: the load could not be read, or its input
// is on and force was not given.
DischargeResult DischargeSequence(ProgramLoad& load, const DischargePlan& plan, StopSource& stops,
                                  DischargeRecord& record, StatusLine& status);

// "cc 1.00 A to 11.0 V"
std::string PlanText(const DischargePlan& plan);

}  // namespace pelmora::ctl
