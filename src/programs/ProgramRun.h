#pragma once

// A test program against the load: read it, refuse an input that is already on, then hold
// each step's setting and sample until the sequencer moves on, a guard trips, a signal comes
// or an error happens; and however it ended, switch the input off and confirm it.

#include <optional>
#include <string>
#include <vector>

#include "master/ExitStatus.h"
#include "master/LinkRecovery.h"
#include "master/LoadSession.h"
#include "master/StopSignals.h"
#include "programs/ProgramModel.h"
#include "programs/ProgramSequencer.h"
#include "programs/ProgramTally.h"
#include "records/CsvRecordFile.h"
#include "records/StatusLine.h"

namespace pelmora::ctl {

struct ProgramResult {
    ExitStatus status = ExitStatus::Done;
    std::string stopped;                 // why, in the summary's words
    std::optional<std::string> message;  // the stderr line of a status other than 0
    std::vector<StepRecord> steps;
    ProgramTally tally{Counters{}};
};

// Throws CtlFailure only before the first write. The record takes BDF rows.
ProgramResult RunProgram(LoadSession& session, int unit, const Program& program, bool force,
                         StopSignals& stops, CsvRecordFile& record, StatusLine& status);

}  // namespace pelmora::ctl
