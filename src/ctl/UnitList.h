#pragma once

// The units a watch polls on one line, in the order given: --unit 1,2,5.

#include <string_view>
#include <vector>

#include "ctl/CommandLine.h"

namespace pelmora::ctl {

// Each address 1 to 247, each once. Throws CtlFailure(Usage) naming the entry at fault.
std::vector<int> ParseUnitList(std::string_view text);

// The list of --unit, or unit 1 alone.
std::vector<int> UnitsFrom(const Arguments& args);

}  // namespace pelmora::ctl
