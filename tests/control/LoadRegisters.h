#pragma once

// A load's twelve holding and twelve input registers behind the scripted line: reads are
// answered with the whole 29-byte reply, writes are stored and echoed.

#include <array>
#include <cstdint>
#include <vector>

#include "ScriptedLine.h"

namespace pelmora::seam {

using Registers = std::array<std::uint16_t, 12>;

// The load's reply to a read of all twelve registers of a block.
Bytes ReadReply(std::uint8_t function, const Registers& registers, std::uint8_t unit = 1);
// A Write Single Register frame to unit 1.
Bytes WriteFrame(std::uint8_t reg, std::uint16_t value, std::uint8_t unit = 1);

struct LoadRegisters {
    std::uint8_t unit = 1;  // the only unit it answers
    Registers holding{};
    Registers input{};
    // About what a 9600 baud line takes: the request, the pause, a 29-byte reply.
    std::int64_t readReplyMs = 40;
    std::int64_t writeEchoMs = 15;

    std::vector<ScriptedLine::Answer> Answer(const Bytes& request);
};

}  // namespace pelmora::seam
