#pragma once

// The plot of a program's run: the voltage and current over its time, the steps' boundaries
// and each resistance at its state of charge, written whole.

#include <optional>
#include <string>

#include "programs/ProgramModel.h"
#include "programs/ProgramRun.h"
#include "programs/ProgramTally.h"

namespace pelmora::ctl {

// Why the plot could not be written, if it could not.
[[nodiscard]] std::optional<std::string> SaveProgramPlot(const std::string& plotPath,
                                                         const std::string& programPath,
                                                         const Program& program,
                                                         const ProgramResult& result,
                                                         const ProgramTally& tally);

}  // namespace pelmora::ctl
