#pragma once

// Verified 29-byte replies for the micro benchmarks, with values that differ from one reply
// to the next so that every decode changes what the window shows.

#include <cstdint>
#include <vector>

#include "protocol/ReadResponse.h"
#include "text/GbkText.h"

namespace pelmora::bench {

using Reply = std::vector<std::uint8_t>;

// A reply to a read with function 3 or 4; variant changes the measured values and set values.
Reply MakeReply(std::uint8_t function, int variant);

// The decimal field texts of a reply, as the assembler hands them to the decode.
std::vector<GbkText> FieldsOf(const Reply& reply);

}  // namespace pelmora::bench
