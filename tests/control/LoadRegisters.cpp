/*
 * Plays a load on the serial line: Answer takes one request frame, checks it and returns the
 * delayed reply frames. Reads turn a register block into bytes through ReadReply, and a stored
 * write shows up in later reads because both work on the same registers.
 */
#include "LoadRegisters.h"

#include "protocol/Crc.h"
#include "protocol/ReadResponse.h"

namespace pelmora::seam {

Bytes ReadReply(std::uint8_t function, const Registers& registers, std::uint8_t unit) {
    Bytes reply{unit, function, 24};
    for (std::uint16_t r : registers) {
        reply.push_back(static_cast<std::uint8_t>(r >> 8));
        reply.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return WithCrc(reply);
}

Bytes WriteFrame(std::uint8_t reg, std::uint16_t value, std::uint8_t unit) {
    return WithCrc({unit, 0x06, 0x00, reg, static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

std::vector<ScriptedLine::Answer> LoadRegisters::Answer(const Bytes& request) {
    // A request of the wrong length, CRC or unit gets silence, as if no load had heard it.
    if (request.size() != 8 || !EndsWithCrc(request) || request[0] != unit) return {};
    switch (request[1]) {
        case kReadHoldingRegisters:
            return {{readReplyMs, ReadReply(kReadHoldingRegisters, holding, unit)}};
        case kReadInputRegisters:
            // The measurements repeat the mode and the input state, as a load's do.
            input[1] = holding[1];
            input[2] = holding[2];
            return {{readReplyMs, ReadReply(kReadInputRegisters, input, unit)}};
        case 0x06:
            // A register past the block is echoed but not stored.
            if (request[3] < holding.size()) {
                holding[request[3]] = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
            }
            return {{writeEchoMs, request}};
        default:
            return {};
    }
}

}  // namespace pelmora::seam
