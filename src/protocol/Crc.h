#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

// CRC-16/MODBUS; on the wire the low byte goes first.
std::uint16_t ModbusCrc16(std::span<const std::uint8_t> bytes);

// The frame followed by its CRC, low byte first.
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame);

// True when the last two bytes are the CRC of the bytes before them, low byte first.
bool EndsWithCrc(std::span<const std::uint8_t> frame);

}  // namespace pelmora
