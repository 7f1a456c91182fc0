/*
 * Answers Modbus RTU requests for one unit out of a register bank. AnswerRequest first drops
 * frames that are damaged or meant for another unit, then sends reads and single writes to their
 * helpers and refuses the rest with an exception reply. Replies that are built here get their CRC
 * appended last. ExpectedRequestLength serves an earlier stage, telling from the first bytes where
 * a request will end.
 */
#include "loadsim/RtuSlave.h"

#include "protocol/Crc.h"
#include "protocol/ReadResponse.h"

namespace pelmora::loadsim {
namespace {

// Modbus caps a read at 125 registers.
constexpr int kMaxReadCount = 125;

int Word(std::span<const std::uint8_t> frame, std::size_t at) {
    // High byte first, as Modbus sends it: 0x01 0x02 gives 258.
    return frame[at] * 256 + frame[at + 1];
}

Frame ReadReply(std::span<const std::uint8_t> request, std::uint8_t unit,
                const RegisterBlock& block) {
    const std::uint8_t function = request[1];
    const int start = Word(request, 2);
    const int count = Word(request, 4);
    // Checked before the address range, so a count of 0 is a value error wherever it starts. The
    // cap also keeps the byte count, at most 250, within its single byte.
    if (count < 1 || count > kMaxReadCount) {
        return ExceptionReply(unit, function, kIllegalDataValue);
    }
    // Start 10 with count 2 reaches the last register, 11; with count 3 it is refused whole rather
    // than cut short.
    if (start + count > kRegisterCount) {
        return ExceptionReply(unit, function, kIllegalDataAddress);
    }
    Frame reply{unit, function, static_cast<std::uint8_t>(2 * count)};
    for (int reg = start; reg < start + count; ++reg) {
        reply.push_back(static_cast<std::uint8_t>(block[reg] >> 8));
        reply.push_back(static_cast<std::uint8_t>(block[reg] & 0xFF));
    }
    return WithCrc(std::move(reply));
}

Frame WriteReply(std::span<const std::uint8_t> request, std::uint8_t unit, RegisterBank& bank) {
    const int reg = Word(request, 2);
    const auto value = static_cast<std::uint16_t>(Word(request, 4));
    switch (bank.write(reg, value)) {
        case WriteStatus::Done:
            // A successful single write is confirmed by echoing the request, whose CRC therefore
            // still fits.
            return {request.begin(), request.end()};
        case WriteStatus::IllegalAddress:
            return ExceptionReply(unit, kWriteSingleRegister, kIllegalDataAddress);
        case WriteStatus::IllegalValue:
            break;
    }
    return ExceptionReply(unit, kWriteSingleRegister, kIllegalDataValue);
}

}  // namespace

Frame ExceptionReply(std::uint8_t unit, std::uint8_t function, std::uint8_t code) {
    // The high bit marks the function as failed: 0x06 comes back as 0x86.
    return WithCrc({unit, static_cast<std::uint8_t>(function | 0x80), code});
}

bool IsWriteFunction(std::uint8_t function) {
    return function == kWriteSingleCoil || function == kWriteSingleRegister ||
           function == kWriteMultipleCoils || function == kWriteMultipleRegisters;
}

bool AddressedTo(std::span<const std::uint8_t> request, std::uint8_t unit) {
    // The shortest Modbus frame is an address, a function and the CRC.
    return request.size() >= 4 && EndsWithCrc(request) && request[0] == unit;
}

// Lengths include the CRC. An empty result means either that more bytes are needed or that the
// function's length is not known, and the caller treats both as not finished.
std::optional<std::size_t> ExpectedRequestLength(std::span<const std::uint8_t> head) {
    if (head.size() < 2) return std::nullopt;
    const std::uint8_t function = head[1];
    if (function >= 0x01 && function <= 0x06) return 8;
    // Write Multiple Coils and Registers carry their byte count in byte 7.
    if (function == kWriteMultipleCoils || function == kWriteMultipleRegisters) {
        if (head.size() < 7) return std::nullopt;
        // Seven bytes up to and including the byte count, then the data, then two of CRC: a byte
        // count of 4 makes 13.
        return 9 + static_cast<std::size_t>(head[6]);
    }
    return std::nullopt;
}

std::optional<Frame> AnswerRequest(std::span<const std::uint8_t> request, std::uint8_t unit,
                                   RegisterBank& bank) {
    // Silence instead of an exception, because with a bad CRC even the address cannot be relied
    // on, and another unit's request is not ours to answer.
    if (!AddressedTo(request, unit)) return std::nullopt;
    const std::uint8_t function = request[1];
    const bool fixedLength = request.size() == 8;
    if (fixedLength && function == kReadHoldingRegisters) {
        return ReadReply(request, unit, bank.holding());
    }
    if (fixedLength && function == kReadInputRegisters) {
        return ReadReply(request, unit, bank.inputs());
    }
    if (fixedLength && function == kWriteSingleRegister) {
        return WriteReply(request, unit, bank);
    }
    // Also reached by a supported function whose frame is not 8 bytes long, so the helpers above
    // can index the request without checking its size.
    return ExceptionReply(unit, function, kIllegalFunction);
}

}  // namespace pelmora::loadsim
