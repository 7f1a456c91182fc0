#pragma once

// Real 29-byte read replies from the load, with the CRC they must carry.

#include <cstdint>
#include <vector>

#include "protocol/Crc.h"

namespace pelmora::test {

// unit, function, byte count 24, twelve registers that cover 0 and 255, CRC low byte first.
inline std::vector<std::uint8_t> ReadReply(std::uint8_t unit = 1, std::uint8_t function = 3) {
    return WithCrc({unit, function, 24,  0,   1, 0, 1, 0, 255, 17, 19, 13,  10, 0,
                    3,    127,      128, 200, 0, 0, 1, 2, 3,   4,  5,  255, 255});
}

}  // namespace pelmora::test
