#pragma once

// A test program against the load: read it, refuse an input that is already on, then hold
// each step's setting and sample until the sequencer moves on, a guard trips, a signal comes
// or an error happens; and however it ended, switch the input off and confirm it. A discharge
// is the program of one step; what each command writes is its RunRecord.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "master/ExitStatus.h"
#include "master/StopSource.h"
#include "programs/DischargeGuards.h"
#include "programs/ProgramLoad.h"
#include "programs/ProgramModel.h"
#include "programs/ProgramSequencer.h"
#include "programs/RunRecord.h"
#include "programs/SwitchOff.h"
#include "records/StatusLine.h"

namespace pelmora::ctl {

struct RunOptions {
    bool force = false;
    // How long the off waits for a device that went away to come back.
    std::chrono::steady_clock::duration offDeadline = OffLimits{}.lost;
    std::string startEvent;  // the first event row's text
    // The guard that is the program's own end (a discharge's cutoff): done, not status 10.
    std::optional<Guard> plannedEnd;
    GuardNaming guardNaming = GuardNaming::ProgramKey;
};

struct ProgramResult {
    ExitStatus status = ExitStatus::Done;
    std::string stopped;                 // why, in the summary's words
    std::optional<std::string> message;  // the stderr line of a status other than 0
    std::vector<StepRecord> steps;
};

// Throws CtlFailure only before the first write.
ProgramResult RunProgram(ProgramLoad& load, const Program& program, const RunOptions& options,
                         StopSource& stops, RunRecord& record, StatusLine& status);

// "start: 3 steps at the top, cutoff 10.5 V"
std::string ProgramStartText(const Program& program);

}  // namespace pelmora::ctl
