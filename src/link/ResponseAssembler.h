#pragma once

// Collects received bytes into replies by count: every ResponseLength bytes since the last
// reset complete one, which is checked before anything of it is handed on. Pure: no port,
// no timer, no widget.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/ReadResponse.h"
#include "text/GbkText.h"

namespace pelmora {

class ResponseAssembler {
  public:
    struct Completed {
        ReplyCheck check = ReplyCheck::WrongLength;
        std::vector<GbkText> fields;  // the decimal texts of its bytes; empty unless verified
    };

    // b is one received byte, 0..255; anything else is not a byte and is refused without a
    // trace. Returns the reply that b completes, verified or not.
    std::optional<Completed> AcceptByte(std::int32_t b);

    // The unit whose replies are taken; others complete as another unit's. 1 at first.
    void SetUnit(std::uint8_t unit) { unit_ = unit; }

    // Starts the count afresh and drops whatever was collected since the last completion.
    void ResetAssembler();

    // The decimal texts of the bytes collected so far, each followed by ",".
    const GbkText& rxText() const { return rxText_; }
    std::int32_t rxByteCount() const { return rxByteCount_; }
    // The bytes collected since the last completion or reset.
    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    GbkText rxText_;
    std::vector<std::uint8_t> bytes_;
    std::int32_t rxByteCount_ = 0;
    std::uint8_t unit_ = kLoadUnit;
};

}  // namespace pelmora
