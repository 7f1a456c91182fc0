#pragma once

// Finding the reply to one request among the bytes that came back after it: stray bytes
// before it (an RS-485 adapter's transceiver turning around), the end of an earlier reply
// that arrived late, and frames that answer something else are passed over; only an intact
// frame (its CRC right) from the request's unit, in the shape that request is answered with,
// is taken.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelmora::ctl {

struct ReplyShape {
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
    std::size_t length = 0;  // of the normal reply, CRC included
    // A write is answered by its own echo: only these bytes confirm it. Empty for a read.
    std::vector<std::uint8_t> echo;
};

// The shape of the reply to a read of count registers, and to a write (its whole request).
ReplyShape ReadReplyShape(std::uint8_t unit, std::uint8_t function, int count);
ReplyShape WriteReplyShape(std::span<const std::uint8_t> requestWithCrc);

enum class ReplyKind {
    Answer,     // the reply the request asked for
    Exception,  // an intact exception reply from the unit to the function
    OtherEcho,  // an intact write reply from the unit that repeats something else
};

struct FoundReply {
    ReplyKind kind = ReplyKind::Answer;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The first answer or exception in bytes; failing those, the first other echo.
std::optional<FoundReply> FindReply(const ReplyShape& shape, std::span<const std::uint8_t> bytes);

// What bytes hold when no reply was found in them, for the words of the failure.
enum class Unfit {
    Nothing,    // not a byte
    OtherUnit,  // an intact frame of the shape, from another unit
    BadCrc,     // the shape's length from the unit with the function, its CRC wrong
    Garbled,    // anything else
};
Unfit WhyUnfit(const ReplyShape& shape, std::span<const std::uint8_t> bytes);

}  // namespace pelmora::ctl
