/*
 * Gathers bytes as raw values and as decimal text in step, and checks them once ResponseLength
 * have come. A failed check either shifts the collection to a later possible start or hands back
 * the unverified reply.
 */
#include "link/ResponseAssembler.h"

#include "text/ValueText.h"

namespace pelmora {

std::optional<ResponseAssembler::Completed> ResponseAssembler::AcceptByte(std::int32_t b) {
    if (b < 0 || b > 255) return std::nullopt;
    rxText_ += ToDecimalText(b);
    bytes_.push_back(static_cast<std::uint8_t>(b));
    ++rxByteCount_;
    if (rxByteCount_ < ResponseLength) {
        rxText_ += ",";
        return std::nullopt;
    }
    Completed completed{CheckResponse(bytes_, unit_), {}, skipped_};
    if (completed.check == ReplyCheck::Verified) {
        completed.fields = SplitText(rxText_, ",");
    } else if (skipToLaterStart()) {
        return std::nullopt;
    }
    ResetAssembler();
    return completed;
}

void ResponseAssembler::ResetAssembler() {
    rxText_.clear();
    bytes_.clear();
    rxByteCount_ = 0;
    skipped_ = 0;
}

bool ResponseAssembler::skipToLaterStart() {
    // Starts at 1, since the bytes from 0 have just failed. Dropping one byte leaves
    // ResponseLength - 1, so the next byte received completes a reply again.
    for (std::size_t start = 1; start < bytes_.size(); ++start) {
        if (!CouldBeginResponse(std::span(bytes_).subspan(start), unit_)) continue;
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
        skipped_ += start;
        rxByteCount_ = static_cast<std::int32_t>(bytes_.size());
        rebuildText();
        return true;
    }
    return false;
}

void ResponseAssembler::rebuildText() {
    rxText_.clear();
    for (const std::uint8_t b : bytes_) rxText_ += ToDecimalText(b) + ",";
}

}  // namespace pelmora
