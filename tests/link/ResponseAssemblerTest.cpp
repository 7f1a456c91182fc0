#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Replies.h"
#include "link/ResponseAssembler.h"

namespace pelmora::test {
namespace {

using Fields = std::vector<GbkText>;

// Every verified reply the assembler hands on while it is fed bytes.
std::vector<Fields> Feed(ResponseAssembler& assembler, const std::vector<std::uint8_t>& bytes) {
    std::vector<Fields> replies;
    for (const std::uint8_t b : bytes) {
        auto done = assembler.AcceptByte(b);
        // Rejected replies are passed over in silence, so an empty result means either that
        // nothing was completed or that nothing verified.
        if (done && done->check == ReplyCheck::Verified) {
            replies.push_back(std::move(done->fields));
        }
    }
    return replies;
}

// The expected fields: each byte as unpadded decimal text, so 0 becomes "0" and 255 becomes "255".
Fields DecimalTexts(const std::vector<std::uint8_t>& bytes) {
    Fields texts;
    for (const std::uint8_t b : bytes) {
        texts.push_back(std::to_string(b));
    }
    return texts;
}

TEST(ResponseAssemblerTest, CleanReplyGivesItsTwentyNineFields) {
    const auto reply = ReadReply();
    ASSERT_EQ(reply.size(), 29u);
    ResponseAssembler assembler;
    const auto replies = Feed(assembler, reply);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], DecimalTexts(reply));
    EXPECT_EQ((Fields(replies[0].begin(), replies[0].begin() + 3)), (Fields{"1", "3", "24"}));
    // Indexes count from the unit byte: 3 to 26 are the register bytes, and 27 and 28 the CRC.
    // Fields 5 and 8 pin the two extremes, 0 and 255.
    EXPECT_EQ(replies[0][5], "0");
    EXPECT_EQ(replies[0][8], "255");
    EXPECT_EQ(assembler.rxText(), "");
    EXPECT_EQ(assembler.rxByteCount(), 0);
}

TEST(ResponseAssemblerTest, TextGrowsByteByByteWithACommaAfterEach) {
    const auto reply = ReadReply();
    ResponseAssembler assembler;
    GbkText expected;
    // Stops one byte short of a reply. The text then begins "1,3,24,0,1,0,1,0,255," and still ends
    // in a comma.
    for (std::size_t i = 0; i < 28; ++i) {
        EXPECT_FALSE(assembler.AcceptByte(reply[i]).has_value());
        expected += std::to_string(reply[i]) + ",";
    }
    EXPECT_EQ(assembler.rxText(), expected);
    EXPECT_EQ(assembler.rxByteCount(), 28);
    // Looked at before the last byte goes in, because completing the reply empties the assembler.
    const auto held = assembler.bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(held.begin(), held.end()),
              std::vector<std::uint8_t>(reply.begin(), reply.begin() + 28));
    const auto done = assembler.AcceptByte(reply[28]);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->check, ReplyCheck::Verified);
}

TEST(ResponseAssemblerTest, LeftoversBeforeAResetNeverShiftTheNextReply) {
    const auto reply = ReadReply();
    const std::vector<std::uint8_t> writeAnswer{1, 6, 0, 4, 0, 100, 0xC8, 0x20};
    // Runs up to 28 leftover bytes, the most that can be held without reaching a reply's length.
    for (std::size_t leftover = 0; leftover < 29; ++leftover) {
        ResponseAssembler assembler;
        std::vector<std::uint8_t> before(writeAnswer);
        // Cuts the eight-byte answer short or pads it with 7: a leftover of 3 gives 1, 6, 0, and
        // one of 10 gives all eight bytes and two sevens.
        before.resize(leftover, 7);
        EXPECT_TRUE(Feed(assembler, before).empty()) << leftover;
        assembler.ResetAssembler();
        EXPECT_EQ(assembler.rxText(), "") << leftover;
        EXPECT_EQ(assembler.rxByteCount(), 0) << leftover;
        EXPECT_EQ(Feed(assembler, reply), std::vector<Fields>{DecimalTexts(reply)}) << leftover;
    }
}

TEST(ResponseAssemblerTest, UnverifiedReplyIsDropped) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ReplyCheck check;
    };
    auto badCrc = ReadReply();
    // Byte 27 is the low byte of the CRC, so here the data is right and the checksum wrong.
    badCrc[27] ^= 0x01;
    auto badData = ReadReply();
    // Byte 10 is register data; 19 becomes 147 while the CRC still belongs to 19.
    badData[10] ^= 0x80;
    const Case cases[] = {
        {"corrupted CRC", badCrc, ReplyCheck::BadCrc},
        {"corrupted register byte", badData, ReplyCheck::BadCrc},
        {"another unit, its own CRC right", ReadReply(2), ReplyCheck::OtherUnit},
    };
    for (const Case& c : cases) {
        ResponseAssembler assembler;
        // All but the last byte must give nothing. The last goes in by hand, because Feed would
        // hide the reason for the refusal.
        EXPECT_TRUE(Feed(assembler, {c.bytes.begin(), c.bytes.end() - 1}).empty()) << c.name;
        const auto done = assembler.AcceptByte(c.bytes.back());
        ASSERT_TRUE(done.has_value()) << c.name;
        EXPECT_EQ(done->check, c.check) << c.name;
        EXPECT_TRUE(done->fields.empty()) << c.name;
        EXPECT_EQ(assembler.rxText(), "") << c.name;
        EXPECT_EQ(assembler.rxByteCount(), 0) << c.name;
        // A refused reply must leave nothing behind, or the next one would start out of step.
        EXPECT_EQ(Feed(assembler, ReadReply()).size(), 1u) << c.name << ": the next reply";
    }
}

// A value that is no byte must not count, show its text or pass the CRC by its low byte.
TEST(ResponseAssemblerTest, ValueThatIsNoByteIsRefusedWithoutATrace) {
    const auto reply = ReadReply();
    // reply[10] is 19, so 256 + 19 = 275 has the very low byte that is due next. Cut down to eight
    // bits it would fit the reply, and the real 19 after it would then be one byte too many.
    for (const std::int32_t notAByte : {-1, 256, 256 + reply[10], std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()}) {
        ResponseAssembler assembler;
        const std::vector<std::uint8_t> head(reply.begin(), reply.begin() + 10);
        const std::vector<std::uint8_t> tail(reply.begin() + 10, reply.end());
        EXPECT_TRUE(Feed(assembler, head).empty());
        const GbkText before = assembler.rxText();
        EXPECT_FALSE(assembler.AcceptByte(notAByte).has_value()) << notAByte;
        EXPECT_EQ(assembler.rxText(), before) << notAByte;
        EXPECT_EQ(assembler.rxByteCount(), 10) << notAByte;
        // The rest of the reply completes it as if the refused value had not been offered.
        EXPECT_EQ(Feed(assembler, tail), std::vector<Fields>{DecimalTexts(reply)}) << notAByte;
    }
}

TEST(ResponseAssemblerTest, BytesBeyondAReplyStartTheNextCount) {
    auto bytes = ReadReply();
    const std::vector<std::uint8_t> extra{0, 255, 1, 6, 0, 4};
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    ResponseAssembler assembler;
    std::vector<std::size_t> completedAt;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (assembler.AcceptByte(bytes[i])) {
            // Stored as a count of bytes fed, so 29 means the reply's own last byte completed it,
            // with six of the 35 bytes still to come.
            completedAt.push_back(i + 1);
        }
    }
    EXPECT_EQ(completedAt, std::vector<std::size_t>{29});
    // The bytes after the reply are held as the start of a new count, not thrown away with the
    // finished one.
    EXPECT_EQ(assembler.rxText(), "0,255,1,6,0,4,");
    EXPECT_EQ(assembler.rxByteCount(), 6);
}

// Bytes on the line ahead of a reply (an adapter's transceiver turning around): the reply is
// still taken whole and the bytes ahead of it are counted, whatever their value and number.
// Every value, once and several times: one test, as the cases share everything but their
// bytes; a failure names its value and count.
TEST(ResponseAssemblerTest, LeadingBytesAreDroppedAndTheReplyBehindThemIsTaken) {
    for (const int count : {1, 3, 28}) {
        for (int value = 0; value <= 255; ++value) {
            for (const std::uint8_t function : {std::uint8_t{3}, std::uint8_t{4}}) {
                SCOPED_TRACE("byte " + std::to_string(value) + " times " + std::to_string(count) +
                             ", function " + std::to_string(function));
                const auto reply = ReadReply(1, function);
                std::vector<std::uint8_t> line(static_cast<std::size_t>(count),
                                               static_cast<std::uint8_t>(value));
                line.insert(line.end(), reply.begin(), reply.end());
                ResponseAssembler assembler;
                std::vector<ResponseAssembler::Completed> done;
                for (const std::uint8_t b : line) {
                    if (auto d = assembler.AcceptByte(b)) done.push_back(std::move(*d));
                }
                ASSERT_EQ(done.size(), 1u);
                EXPECT_EQ(done[0].check, ReplyCheck::Verified);
                EXPECT_EQ(done[0].fields, DecimalTexts(reply));
                EXPECT_EQ(done[0].skipped, static_cast<std::size_t>(count));
                EXPECT_EQ(assembler.rxText(), "");
                EXPECT_EQ(assembler.rxByteCount(), 0);
                // The count starts afresh: the next reply owes nothing to the bytes skipped before.
                const auto next = assembler.AcceptByte(0);
                EXPECT_FALSE(next.has_value());
                assembler.ResetAssembler();
                const auto again = Feed(assembler, reply);
                EXPECT_EQ(again, std::vector<Fields>{DecimalTexts(reply)});
            }
        }
    }
}

// Ahead of the reply lies what could pass for the start of one: each false start is given up
// at its 29th byte, and the reply behind them is still found.
TEST(ResponseAssemblerTest, FalseStartsAheadOfAReplyAreGivenUp) {
    const auto reply = ReadReply();
    // With the lead 1, 3, 24 the false candidate fills up with the first 26 bytes of the real
    // reply. Giving it up must keep those bytes and search them again, since only three more
    // arrive and could not make a reply by themselves.
    const std::vector<std::vector<std::uint8_t>> leads{
        {1, 3, 24},                                       // a reply's head, cut off
        {1, 4, 24, 0, 0, 1, 3, 24, 9},                    // two heads, one inside the other
        std::vector<std::uint8_t>(reply.begin(), reply.begin() + 20),  // most of a reply
        {1},
        {0, 1, 3},
    };
    for (const auto& lead : leads) {
        SCOPED_TRACE(lead.size());
        std::vector<std::uint8_t> line(lead);
        line.insert(line.end(), reply.begin(), reply.end());
        ResponseAssembler assembler;
        std::vector<ResponseAssembler::Completed> verified;
        for (const std::uint8_t b : line) {
            auto d = assembler.AcceptByte(b);
            // A false start may surface as a rejected result, so only verified ones are counted
            // here.
            if (d && d->check == ReplyCheck::Verified) verified.push_back(std::move(*d));
        }
        ASSERT_EQ(verified.size(), 1u);
        EXPECT_EQ(verified[0].fields, DecimalTexts(reply));
        EXPECT_EQ(assembler.rxByteCount(), 0);
    }
}

// The search looks for the unit asked for: behind a stray byte its reply is taken, another
// unit's is not.
TEST(ResponseAssemblerTest, AfterAStrayByteOnlyTheUnitAskedForIsTaken) {
    for (const std::uint8_t sender : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{sender});
        const auto reply = ReadReply(sender);
        // One stray byte puts the reply at bytes 2 to 30 of the line, so it can only be found by
        // searching.
        std::vector<std::uint8_t> line{0};
        line.insert(line.end(), reply.begin(), reply.end());
        ResponseAssembler assembler;
        assembler.SetUnit(2);
        const auto taken = Feed(assembler, line);
        // Both senders' replies carry a correct CRC, so the unit alone decides.
        EXPECT_EQ(taken.size(), sender == 2 ? 1u : 0u);
    }
}

// What never checks is never handed on, however the bytes are searched: a reply of another
// unit or with a broken CRC behind a stray byte is still dropped.
TEST(ResponseAssemblerTest, NothingUnverifiedIsHandedOnBehindAStrayByte) {
    auto broken = ReadReply();
    // Changes register byte 12 from 10 to 14 and leaves the CRC as it was.
    broken[12] ^= 0x04;
    // No unit is set here, so the assembler expects unit 1 and the intact reply of unit 2 has to
    // be dropped as well.
    for (const auto& behind : {broken, ReadReply(2)}) {
        std::vector<std::uint8_t> line{0};
        line.insert(line.end(), behind.begin(), behind.end());
        ResponseAssembler assembler;
        EXPECT_TRUE(Feed(assembler, line).empty());
    }
}

}  // namespace
}  // namespace pelmora::test
