#pragma once

// Collects received bytes into replies by count: every ResponseLength bytes since the last
// reset complete one. A complete reply is handed on only when it verifies. Pure: no port,
// no timer, no widget.

#include <cstdint>
#include <optional>
#include <vector>

#include "text/GbkText.h"

namespace pelmora {

class ResponseAssembler {
  public:
    // b is one received byte, 0..255; anything else is not a byte and is refused without a
    // trace. Returns the reply's decimal field texts (ResponseLength of them) when b completes
    // a verified reply.
    std::optional<std::vector<GbkText>> AcceptByte(std::int32_t b);

    // Starts the count afresh and drops whatever was collected since the last completion.
    void ResetAssembler();

    // The decimal texts of the bytes collected so far, each followed by ",".
    const GbkText& rxText() const { return rxText_; }
    std::int32_t rxByteCount() const { return rxByteCount_; }

  private:
    GbkText rxText_;
    std::vector<std::uint8_t> bytes_;
    std::int32_t rxByteCount_ = 0;
};

}  // namespace pelmora
