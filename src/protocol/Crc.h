#pragma once

#include <cstdint>
#include <span>

namespace pelmora {

// CRC-16/MODBUS; on the wire the low byte goes first.
std::uint16_t ModbusCrc16(std::span<const std::uint8_t> bytes);

}  // namespace pelmora
