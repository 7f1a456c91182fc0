#pragma once

// Received bytes on their way from the link to the decode.

#include <cstdint>

#include "control/ConsoleContext.h"

namespace pelmora {

// Feeds one received byte to the assembler; a completed, verified reply is decoded at once.
void OnByteReceived(ConsoleContext& ctx, std::int32_t value);
void ResetAssembler(ConsoleContext& ctx);

}  // namespace pelmora
