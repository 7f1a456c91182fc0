/*
 * Computes the checksum bit by bit and appends it to a frame or compares it with the frame's end,
 * in the same byte order both times.
 */
#include "protocol/Crc.h"

namespace pelmora {

std::uint16_t ModbusCrc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits leave at the low end, which is why the polynomial 0x8005 appears bit-reversed
            // as 0xA001.
            crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = ModbusCrc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool EndsWithCrc(std::span<const std::uint8_t> frame) {
    // A shorter frame has no room for a CRC, and size() - 2 would wrap around.
    if (frame.size() < 2) return false;
    const std::uint16_t crc = ModbusCrc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

}  // namespace pelmora
