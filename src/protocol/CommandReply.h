#pragma once

// What the load answered to a Write Single Register: a Modbus slave echoes the request when it
// has taken it, or refuses it with a five-byte exception reply.

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelmora {

enum class CommandVerdict { Confirmed, Rejected, Unconfirmed };

struct CommandReply {
    CommandVerdict verdict = CommandVerdict::Unconfirmed;
    std::uint8_t exceptionCode = 0;  // the load's reason, when rejected
    std::size_t length = 0;          // the bytes of received that make the reply; more are extra
};

// received: every byte that came back after the request went out, in order. Only the echo of
// the whole request confirms it; only an exception reply from the request's unit to its
// function, with its CRC right, rejects it. Anything else confirms nothing.
CommandReply JudgeCommandReply(std::span<const std::uint8_t> request,
                               std::span<const std::uint8_t> received);

}  // namespace pelmora
