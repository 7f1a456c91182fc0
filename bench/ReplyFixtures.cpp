/*
 * Builds complete replies from fixed register values: header, twelve registers, then the checksum.
 * The variant is added to a few registers, so two variants of one function differ in value but not
 * in length. The same bytes can also be had as decimal texts, one per byte.
 */
#include "ReplyFixtures.h"

#include <array>

#include "protocol/Crc.h"
#include "text/ValueText.h"

namespace pelmora::bench {

Reply MakeReply(std::uint8_t function, int variant) {
    const auto v = static_cast<std::uint16_t>(variant);
    // Settings: mode CC, input on, set values; measurements: 25 °C, 12.2 V, 10 A and so on.
    const std::array<std::uint16_t, 12> settings{
        0, 1, 1, 100, static_cast<std::uint16_t>(1000 + v), 1000, 10, 0, 32768, 1000, 32768, 1000};
    // Variant 1 raises registers 5, 6 and 9, to 123, 1001 and 301.
    const std::array<std::uint16_t, 12> measurements{0,
                                                     1,
                                                     1,
                                                     25,
                                                     26,
                                                     static_cast<std::uint16_t>(122 + v),
                                                     static_cast<std::uint16_t>(1000 + v),
                                                     12200,
                                                     1,
                                                     static_cast<std::uint16_t>(300 + v),
                                                     3,
                                                     2};
    // A function other than the settings read gets the measurements.
    const auto& regs = function == kReadHoldingRegisters ? settings : measurements;
    // 24 is the byte count of twelve registers; with 3 header and 2 checksum bytes the reply has
    // 29.
    Reply reply{kLoadUnit, function, 24};
    for (std::uint16_t r : regs) {
        // The high byte goes first: 1000 becomes 3, 232.
        reply.push_back(static_cast<std::uint8_t>(r >> 8));
        reply.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return WithCrc(std::move(reply));
}

std::vector<GbkText> FieldsOf(const Reply& reply) {
    std::vector<GbkText> fields;
    for (std::uint8_t b : reply) fields.push_back(ToDecimalText(b));
    return fields;
}

}  // namespace pelmora::bench
