#pragma once

// runs report: one run as a PDF: summary, pass or fail against the program's [pass],
// plot, steps, resistances, program, calibration, device and software.

#include "archive/ArchiveConnection.h"
#include "ctl/CommandLine.h"

namespace pelmora::ctl {

void ReportRun(ArchiveConnection& archive, const Arguments& args);

}  // namespace pelmora::ctl
