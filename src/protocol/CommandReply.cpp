/*
 * Classifies the received bytes by their beginning, first against the whole request, then against
 * an exception reply. Neither test searches further in, so stray bytes before a reply leave the
 * write unconfirmed, while extra bytes after it do no harm.
 */
#include "protocol/CommandReply.h"

#include <algorithm>

#include "protocol/Crc.h"

namespace pelmora {
namespace {

// Unit, function with its high bit set, exception code, CRC.
constexpr std::size_t kExceptionReplyLength = 5;
// A request with function 0x06 is refused with function 0x86.
constexpr std::uint8_t kExceptionFlag = 0x80;

bool IsEcho(std::span<const std::uint8_t> request, std::span<const std::uint8_t> received) {
    return received.size() >= request.size() &&
           std::equal(request.begin(), request.end(), received.begin());
}

bool IsExceptionTo(std::span<const std::uint8_t> request, std::span<const std::uint8_t> received) {
    if (request.size() < 2 || received.size() < kExceptionReplyLength) return false;
    const auto reply = received.first(kExceptionReplyLength);
    return reply[0] == request[0] && reply[1] == (request[1] | kExceptionFlag) &&
           EndsWithCrc(reply);
}

}  // namespace

CommandReply JudgeCommandReply(std::span<const std::uint8_t> request,
                               std::span<const std::uint8_t> received) {
    // An empty request would count as echoed by anything, even by no bytes at all, so it is ruled
    // out first.
    if (!request.empty() && IsEcho(request, received)) {
        return {CommandVerdict::Confirmed, 0, request.size()};
    }
    if (IsExceptionTo(request, received)) {
        return {CommandVerdict::Rejected, received[2], kExceptionReplyLength};
    }
    return {CommandVerdict::Unconfirmed, 0, 0};
}

}  // namespace pelmora
