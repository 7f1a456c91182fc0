#pragma once

// The words of the two tooltips that tell how the link stands: the indicator's (the state,
// the device, and what came back since the last connect) and the port list's (where each port
// number leads now). Chinese like the rest of the window, in UTF-8.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "control/ConsoleState.h"
#include "link/PortPath.h"

namespace pelmora {

std::string DescribeLink(LinkState state, const LinkHealth& health, std::int64_t nowMs);

// Each port number with where it leads.
std::string DescribePorts(const std::vector<std::pair<int, PortTarget>>& ports);

}  // namespace pelmora
