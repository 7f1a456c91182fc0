#pragma once

// The reference master's decode: check a 29-byte reply as the console does (unit 1, CRC) and
// format the texts the console would show for it, into fixed buffers.

#include <array>
#include <cstdint>
#include <span>

#include "protocol/ReadResponse.h"

namespace pelmora::bench {

using ReplyBytes = std::span<const std::uint8_t, ResponseLength>;
using ShownText = std::array<char, 24>;

struct ReferenceDisplay {
    std::array<ShownText, 9> readouts{};  // from a measurements reply
    ShownText setValue{};                 // from a settings reply
    int mode = 0;
    int input = 0;
};

// False for a reply that does not verify; the display is then left as it was.
bool DecodeReply(ReplyBytes reply, ReferenceDisplay& display);

}  // namespace pelmora::bench
