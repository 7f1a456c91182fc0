#pragma once

// runs compare: the runs' voltage curves overlaid in one plot file.

#include "archive/ArchiveConnection.h"
#include "ctl/CommandLine.h"

namespace pelmora::ctl {

void CompareRuns(ArchiveConnection& archive, const Arguments& args);

}  // namespace pelmora::ctl
