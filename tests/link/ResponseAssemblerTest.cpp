#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Replies.h"
#include "link/ResponseAssembler.h"

namespace pelmora::test {
namespace {

using Fields = std::vector<GbkText>;

// Every reply the assembler hands on while it is fed bytes.
std::vector<Fields> Feed(ResponseAssembler& assembler, const std::vector<std::uint8_t>& bytes) {
    std::vector<Fields> replies;
    for (const std::uint8_t b : bytes) {
        if (auto fields = assembler.AcceptByte(b)) {
            replies.push_back(std::move(*fields));
        }
    }
    return replies;
}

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
    EXPECT_EQ(replies[0][5], "0");
    EXPECT_EQ(replies[0][8], "255");
    EXPECT_EQ(assembler.rxText(), "");
    EXPECT_EQ(assembler.rxByteCount(), 0);
}

TEST(ResponseAssemblerTest, TextGrowsByteByByteWithACommaAfterEach) {
    const auto reply = ReadReply();
    ResponseAssembler assembler;
    GbkText expected;
    for (std::size_t i = 0; i < 28; ++i) {
        EXPECT_FALSE(assembler.AcceptByte(reply[i]).has_value());
        expected += std::to_string(reply[i]) + ",";
    }
    EXPECT_EQ(assembler.rxText(), expected);
    EXPECT_EQ(assembler.rxByteCount(), 28);
    EXPECT_TRUE(assembler.AcceptByte(reply[28]).has_value());
}

TEST(ResponseAssemblerTest, LeftoversBeforeAResetNeverShiftTheNextReply) {
    const auto reply = ReadReply();
    const std::vector<std::uint8_t> writeAnswer{1, 6, 0, 4, 0, 100, 0xC8, 0x20};
    for (std::size_t leftover = 0; leftover < 29; ++leftover) {
        ResponseAssembler assembler;
        std::vector<std::uint8_t> before(writeAnswer);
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
    };
    auto badCrc = ReadReply();
    badCrc[27] ^= 0x01;
    auto badData = ReadReply();
    badData[10] ^= 0x80;
    const Case cases[] = {
        {"corrupted CRC", badCrc},
        {"corrupted register byte", badData},
        {"another unit, its own CRC right", ReadReply(2)},
    };
    for (const Case& c : cases) {
        ResponseAssembler assembler;
        EXPECT_TRUE(Feed(assembler, c.bytes).empty()) << c.name;
        EXPECT_EQ(assembler.rxText(), "") << c.name;
        EXPECT_EQ(assembler.rxByteCount(), 0) << c.name;
        EXPECT_EQ(Feed(assembler, ReadReply()).size(), 1u) << c.name << ": the next reply";
    }
}

// A value that is no byte must not count, show its text or pass the CRC by its low byte.
TEST(ResponseAssemblerTest, ValueThatIsNoByteIsRefusedWithoutATrace) {
    const auto reply = ReadReply();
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
            completedAt.push_back(i + 1);
        }
    }
    EXPECT_EQ(completedAt, std::vector<std::size_t>{29});
    EXPECT_EQ(assembler.rxText(), "0,255,1,6,0,4,");
    EXPECT_EQ(assembler.rxByteCount(), 6);
}

}  // namespace
}  // namespace pelmora::test
