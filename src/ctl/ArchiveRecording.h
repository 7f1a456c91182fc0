#pragma once

// The archive's options of discharge and run: --archive, --no-archive and --cell, made into
// the run's start in the archive (a cell that is not in the archive, or an archive that
// cannot be written, ends the command before the load is touched).

#include <memory>
#include <vector>

#include "ctl/CommandLine.h"
#include "programs/ArchivedRun.h"

namespace pelmora::ctl {

// --archive, --no-archive and --cell after a command's own options.
std::vector<OptionDef> WithArchive(std::vector<OptionDef> options);

// None with --no-archive.
std::unique_ptr<RunWriter> StartArchive(const Arguments& args, ArchivedRun run);

}  // namespace pelmora::ctl
