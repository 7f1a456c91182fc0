#pragma once

// Turns a verified reply into what the window shows, and keeps setpointRaw and stepUnit.

#include <vector>

#include "control/ConsoleContext.h"
#include "text/GbkText.h"

namespace pelmora {

// fields: the decimal texts of a reply, field 1 first. Which block the reply holds follows
// from the last poll; a reply whose function code does not answer that poll is dropped, and
// then the result is false.
bool DecodeResponse(ConsoleContext& ctx, const std::vector<GbkText>& fields);

}  // namespace pelmora
