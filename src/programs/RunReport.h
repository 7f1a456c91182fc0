#pragma once

// One run of the archive as a PDF: summary, pass or fail against the program's [pass],
// plot, steps, resistances, program, calibration, device and software.

#include <string>

#include "archive/ArchiveConnection.h"

namespace pelmora::ctl {

// Throws CtlFailure: Usage for a run the archive does not hold, OutputFailed for a report
// that cannot be drawn or written (the file is replaced whole or not at all).
void WriteRunReport(ArchiveConnection& archive, const std::string& idOrPrefix,
                    const std::string& path);

}  // namespace pelmora::ctl
