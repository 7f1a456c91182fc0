#pragma once

// A read reply's decimal fields as the assembler hands them on: unit 1, the function, byte
// count 24, twelve registers high byte first, and a CRC that the decode does not look at.

#include <array>
#include <cstdint>
#include <vector>

#include "text/GbkText.h"
#include "text/ValueText.h"

namespace pelmora::test {

using Registers = std::array<std::uint16_t, 12>;

inline std::vector<GbkText> Reply(std::uint8_t function, const Registers& regs) {
    std::vector<GbkText> fields{"1", ToDecimalText(function), "24"};
    for (std::uint16_t r : regs) {
        fields.push_back(ToDecimalText(r >> 8));
        fields.push_back(ToDecimalText(r & 0xFF));
    }
    fields.push_back("0");
    fields.push_back("0");
    return fields;
}

}  // namespace pelmora::test
