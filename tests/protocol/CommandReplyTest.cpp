/*
 * Checks how the bytes that come back after a set command are judged. Each case hands
 * JudgeCommandReply the same request together with some received bytes, and compares the verdict,
 * the exception code and the length of the reply recognised. Confirmation takes the request's
 * exact echo, rejection an intact exception reply to it, and whatever else came leaves the command
 * unconfirmed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/CommandReply.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace pelmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kStep(FrameModeCW.begin(), FrameModeCW.end());

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ReplyCase {
    const char* name;
    Bytes received;
    CommandVerdict verdict;
    std::uint8_t exceptionCode;
    std::size_t length;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandReplyJudged : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CommandReplyJudged, OnlyTheEchoConfirmsAndOnlyAnIntactExceptionRejects) {
    const ReplyCase& c = GetParam();
    const CommandReply reply = JudgeCommandReply(kStep, c.received);
    EXPECT_EQ(reply.verdict, c.verdict);
    EXPECT_EQ(reply.exceptionCode, c.exceptionCode);
    EXPECT_EQ(reply.length, c.length);
}

// In Modbus an exception reply carries the request's function with the top bit set, so 0x06 comes
// back as 0x86, followed by the code. With the two CRC bytes it is 5 bytes long.
const Bytes kIllegalValue = WithCrc({0x01, 0x86, 0x03});

// Changes one bit, so the bytes no longer match their CRC. The position must lie inside the bytes.
Bytes Flipped(Bytes bytes, std::size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

// Length covers only the reply itself: 8 for an echo, 5 for an exception, 0 when unconfirmed.
// Stray bytes after a reply are left out of it, but one before the echo spoils the match.
INSTANTIATE_TEST_SUITE_P(
    WhatCameBack, CommandReplyJudged,
    ::testing::Values(
        ReplyCase{"Echo", kStep, CommandVerdict::Confirmed, 0, 8},
        ReplyCase{"EchoThenStrayBytes", Joined(kStep, {0x00, 0xFF}), CommandVerdict::Confirmed, 0,
                  8},
        ReplyCase{"Nothing", {}, CommandVerdict::Unconfirmed, 0, 0},
        ReplyCase{"EchoCutShort", Bytes(kStep.begin(), kStep.begin() + 7),
                  CommandVerdict::Unconfirmed, 0, 0},
        ReplyCase{"EchoOfAnotherValue", Flipped(kStep, 5), CommandVerdict::Unconfirmed, 0, 0},
        ReplyCase{"EchoFromAnotherUnit", WithCrc({0x02, 0x06, 0x00, 0x01, 0x00, 0x03}),
                  CommandVerdict::Unconfirmed, 0, 0},
        ReplyCase{"StrayByteBeforeTheEcho", Joined({0x00}, kStep), CommandVerdict::Unconfirmed, 0,
                  0},
        ReplyCase{"IllegalValue", kIllegalValue, CommandVerdict::Rejected, 3, 5},
        ReplyCase{"IllegalAddressThenStray", Joined(WithCrc({0x01, 0x86, 0x02}), {0x55}),
                  CommandVerdict::Rejected, 2, 5},
        ReplyCase{"ExceptionWithABrokenCrc", Flipped(kIllegalValue, 4),
                  CommandVerdict::Unconfirmed, 0, 0},
        ReplyCase{"ExceptionFromAnotherUnit", WithCrc({0x02, 0x86, 0x03}),
                  CommandVerdict::Unconfirmed, 0, 0},
        ReplyCase{"ExceptionToAnotherFunction", WithCrc({0x01, 0x83, 0x03}),
                  CommandVerdict::Unconfirmed, 0, 0},
        ReplyCase{"AReadReply", WithCrc({0x01, 0x03, 0x02, 0x00, 0x03}),
                  CommandVerdict::Unconfirmed, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora
