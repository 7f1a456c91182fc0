#pragma once

// Received bytes on their way from the link to the decode, each reply counted as decoded or
// dropped with its cause.

#include <cstdint>
#include <vector>

#include "control/ConsoleContext.h"

namespace pelmora {

// Feeds one received byte to the assembler; a completed, verified reply is decoded at once.
void OnByteReceived(ConsoleContext& ctx, std::int32_t value);
// Starts the count afresh; bytes collected since the last completion count as a reply dropped
// incomplete.
void ResetAssembler(ConsoleContext& ctx);
// The bytes collected since the last completion or reset, taken away as an answer to a command.
std::vector<std::uint8_t> TakeCollected(ConsoleContext& ctx);

}  // namespace pelmora
