#include "link/ResponseAssembler.h"

#include "protocol/ReadResponse.h"
#include "text/ValueText.h"

namespace pelmora {

std::optional<std::vector<GbkText>> ResponseAssembler::AcceptByte(std::int32_t b) {
    if (b < 0 || b > 255) return std::nullopt;
    rxText_ += ToDecimalText(b);
    bytes_.push_back(static_cast<std::uint8_t>(b));
    ++rxByteCount_;
    if (rxByteCount_ < ResponseLength) {
        rxText_ += ",";
        return std::nullopt;
    }
    std::optional<std::vector<GbkText>> fields;
    if (IsVerifiedResponse(bytes_)) {
        fields = SplitText(rxText_, ",");
    }
    ResetAssembler();
    return fields;
}

void ResponseAssembler::ResetAssembler() {
    rxText_.clear();
    bytes_.clear();
    rxByteCount_ = 0;
}

}  // namespace pelmora
