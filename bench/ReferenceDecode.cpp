/*
 * Checks a reply and formats its registers through the console's own register tables, without
 * allocating. Mode and input come from both kinds of reply, the other texts from one kind each.
 */
#include "ReferenceDecode.h"

#include <cstdio>

#include "protocol/RegisterMap.h"

namespace pelmora::bench {
namespace {

// Registers follow three header bytes, high byte first: register 1 is bytes 5 and 6, and 1, 44
// there reads 300.
unsigned Register(ReplyBytes reply, int n) {
    return static_cast<unsigned>(reply[3 + 2 * n]) << 8 | reply[4 + 2 * n];
}

void Show(ShownText& text, ReplyBytes reply, const RegisterDisplay& d) {
    const double value = static_cast<double>(Register(reply, d.reg)) / d.divisor;
    // The suffix is printed by its length, so it needs no terminating zero.
    std::snprintf(text.data(), text.size(), "%.*f%.*s", d.decimals, value,
                  static_cast<int>(d.suffix.size()), d.suffix.data());
}

}  // namespace

bool DecodeReply(ReplyBytes reply, ReferenceDisplay& display) {
    if (!IsVerifiedResponse(reply)) return false;
    display.mode = static_cast<int>(Register(reply, 1));
    display.input = static_cast<int>(Register(reply, 2));
    if (reply[1] == kReadHoldingRegisters) {
        for (const SetValueRow& row : kSetValueRows) {
            // A mode without a row leaves the earlier set value standing.
            if (static_cast<int>(row.mode) == display.mode)
                Show(display.setValue, reply, row.display);
        }
    } else {
        for (std::size_t i = 0; i < kMeasurementReadouts.size(); ++i) {
            Show(display.readouts[i], reply, kMeasurementReadouts[i]);
        }
    }
    return true;
}

}  // namespace pelmora::bench
