#pragma once

// Collects received bytes into replies by count: every ResponseLength bytes since the last
// reset complete one, which is checked before anything of it is handed on. When they do not
// check, a reply may still begin later among them (a stray byte on the line ahead of it): the
// bytes before that start are dropped and the count goes on from it. Pure: no port, no timer,
// no widget.

#include <cstddef>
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
        std::size_t skipped = 0;      // bytes dropped ahead of it since the last completion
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
    // Drops the bytes ahead of the first later place a reply could begin; false when there is
    // none.
    bool skipToLaterStart();
    void rebuildText();

    GbkText rxText_;
    std::vector<std::uint8_t> bytes_;
    std::int32_t rxByteCount_ = 0;
    std::size_t skipped_ = 0;
    std::uint8_t unit_ = kLoadUnit;
};

}  // namespace pelmora
