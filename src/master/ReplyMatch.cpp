/*
 * Searches received bytes for the reply to one request and, when there is none, names the reason.
 * The two shape builders describe the expected frame; FindReply tests it at every offset, and
 * WhyUnfit classifies bytes in which FindReply found nothing.
 */
#include "master/ReplyMatch.h"

#include <algorithm>

#include "protocol/Crc.h"

namespace pelmora::ctl {

namespace {

constexpr std::uint8_t kExceptionFlag = 0x80;
// Unit, function, exception code and two CRC bytes.
constexpr std::size_t kExceptionLength = 5;

// The length test must come first: it keeps subspan within bytes when a frame is cut off.
bool IntactAt(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length) {
    return at + length <= bytes.size() && EndsWithCrc(bytes.subspan(at, length));
}

bool FrameOf(const ReplyShape& shape, std::span<const std::uint8_t> bytes, std::size_t at,
             std::uint8_t function, std::size_t length) {
    return bytes[at] == shape.unit && at + 1 < bytes.size() && bytes[at + 1] == function &&
           IntactAt(bytes, at, length);
}

bool CountFits(const ReplyShape& shape, std::span<const std::uint8_t> bytes, std::size_t at) {
    // A read reply names its byte count; a write reply has none to check.
    if (!shape.echo.empty()) return true;
    // For 12 registers the length is 29, so the count byte must be 24.
    return at + 2 < bytes.size() && bytes[at + 2] == shape.length - 5;
}

}  // namespace

ReplyShape ReadReplyShape(std::uint8_t unit, std::uint8_t function, int count) {
    return {unit, function, static_cast<std::size_t>(5 + 2 * count), {}};
}

ReplyShape WriteReplyShape(std::span<const std::uint8_t> requestWithCrc) {
    return {requestWithCrc[0], requestWithCrc[1], requestWithCrc.size(),
            {requestWithCrc.begin(), requestWithCrc.end()}};
}

std::optional<FoundReply> FindReply(const ReplyShape& shape, std::span<const std::uint8_t> bytes) {
    std::optional<FoundReply> otherEcho;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (FrameOf(shape, bytes, at, shape.function | kExceptionFlag, kExceptionLength)) {
            return FoundReply{ReplyKind::Exception, at, kExceptionLength};
        }
        if (!FrameOf(shape, bytes, at, shape.function, shape.length) ||
            !CountFits(shape, bytes, at)) {
            continue;
        }
        const auto frame = bytes.subspan(at, shape.length);
        if (shape.echo.empty() || std::equal(frame.begin(), frame.end(), shape.echo.begin())) {
            return FoundReply{ReplyKind::Answer, at, shape.length};
        }
        // The search goes on, so a late echo of an earlier write does not hide the right one
        // behind it.
        if (!otherEcho) otherEcho = FoundReply{ReplyKind::OtherEcho, at, shape.length};
    }
    return otherEcho;
}

Unfit WhyUnfit(const ReplyShape& shape, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Unfit::Nothing;
    for (std::size_t at = 0; at + 1 < bytes.size(); ++at) {
        if (bytes[at] != shape.unit && bytes[at + 1] == shape.function &&
            IntactAt(bytes, at, shape.length)) {
            return Unfit::OtherUnit;
        }
    }
    // Looks at the start of bytes alone: a damaged reply behind a stray byte usually counts as
    // Garbled.
    if (bytes.size() >= shape.length && bytes[0] == shape.unit && bytes[1] == shape.function) {
        return Unfit::BadCrc;
    }
    return Unfit::Garbled;
}

}  // namespace pelmora::ctl
