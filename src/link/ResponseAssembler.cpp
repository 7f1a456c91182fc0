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
    Completed completed{CheckResponse(bytes_, unit_), {}};
    if (completed.check == ReplyCheck::Verified) {
        completed.fields = SplitText(rxText_, ",");
    }
    ResetAssembler();
    return completed;
}

void ResponseAssembler::ResetAssembler() {
    rxText_.clear();
    bytes_.clear();
    rxByteCount_ = 0;
}

}  // namespace pelmora
