#pragma once

// One function per subcommand. Each checks its whole command line before it opens the port,
// and throws CtlFailure to end with a status other than 0.

#include "ctl/CommandLine.h"

namespace pelmora::ctl {

void RunRead(const Arguments& args);
void RunWatch(const Arguments& args);
void RunSet(const Arguments& args);
void RunOn(const Arguments& args);
void RunOff(const Arguments& args);
void RunCal(const Arguments& args);
void RunDischarge(const Arguments& args);
void RunServe(const Arguments& args);
void RunTestProgram(const Arguments& args);
void RunRuns(const Arguments& args);
void RunCells(const Arguments& args);

}  // namespace pelmora::ctl
