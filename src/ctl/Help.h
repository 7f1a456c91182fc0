#pragma once

// The texts of --help: the program's and each command's.

#include <string>

#include "ctl/CommandLine.h"

namespace pelmora::ctl {

std::string ProgramHelp();
std::string CommandHelp(const CommandDef& command);

}  // namespace pelmora::ctl
