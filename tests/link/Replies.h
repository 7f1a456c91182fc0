#pragma once

// Real 29-byte read replies from the load, with the CRC they must carry.

#include <cstdint>
#include <vector>

#include "protocol/Crc.h"

namespace pelmora::test {

// unit, function, byte count 24, twelve registers that cover 0 and 255, CRC low byte first.
inline std::vector<std::uint8_t> ReadReply(std::uint8_t unit = 1, std::uint8_t function = 3) {
    std::vector<std::uint8_t> reply{unit, function, 24,  0,   1, 0, 1, 0, 255, 17, 19, 13,  10, 0,
                                    3,    127,      128, 200, 0, 0, 1, 2, 3,   4,  5,  255, 255};
    const std::uint16_t crc = ModbusCrc16(reply);
    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    return reply;
}

}  // namespace pelmora::test
