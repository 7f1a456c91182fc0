/*
 * Checks the Modbus RTU side of the load without a serial port: a request goes in as bytes, and
 * AnswerRequest returns the reply frame or nothing. Requests are carried out on a real register
 * bank over a battery model, so the tests can also see whether a write took effect. There are
 * three outcomes: a normal reply, an exception reply, or silence when the frame is damaged or
 * meant for another unit.
 */
#include <gtest/gtest.h>

#include "loadsim/Battery.h"
#include "loadsim/RtuSlave.h"
#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace pelmora::loadsim {
namespace {

// Turns a fixed-size command into the Frame type the slave takes and returns, so the two can be
// compared.
Frame Of(const CommandFrame& frame) {
    return {frame.begin(), frame.end()};
}

class RtuSlaveTest : public ::testing::Test {
  protected:
    std::optional<Frame> Answer(const Frame& request) { return AnswerRequest(request, 1, bank); }

    std::mt19937_64 random{1};
    LoadModel model{std::make_unique<Battery>(BatteryRating{})};
    Meter meter{random, 0.0};
    RegisterBank bank{model, meter};
};

TEST_F(RtuSlaveTest, ReadsOfBothBlocksCarryTheirRegistersHighByteFirst) {
    const auto holding = Answer(Of(FrameReadSettings));
    ASSERT_TRUE(holding);
    // Unit, function, and the byte count: 12 registers of 2 bytes.
    Frame expected{0x01, 0x03, 24};
    for (std::uint16_t value : bank.holding()) {
        expected.push_back(static_cast<std::uint8_t>(value >> 8));
        expected.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    EXPECT_EQ(*holding, WithCrc(expected));

    const auto inputs = Answer(Of(FrameReadMeasurements));
    ASSERT_TRUE(inputs);
    // 3 header bytes, 24 data bytes and 2 of CRC.
    ASSERT_EQ(inputs->size(), 29U);
    EXPECT_EQ(*inputs, WithCrc(Frame(inputs->begin(), inputs->end() - 2)));
    EXPECT_EQ((Frame{(*inputs)[0], (*inputs)[1], (*inputs)[2]}), (Frame{0x01, 0x04, 24}));
    // Register n starts at byte 3 + 2n, so register 5 is bytes 13 and 14, high byte first.
    EXPECT_EQ((*inputs)[13] * 256 + (*inputs)[14], 127) << "register 5: 12.7 V at rest";
}

TEST_F(RtuSlaveTest, AnswersEveryRequestAsModbusPrescribes) {
    // An exception reply is the function code plus 0x80 and one code: 1 for an unknown function, 2
    // for a bad address, 3 for a bad value. Two registers from 11 on reach past the end and get 2,
    // while a count of 0 or 126 gets 3.
    const struct {
        const char* name;
        Frame request;
        Frame reply;  // without its CRC
    } cases[] = {
        {"part of a block", WithCrc({1, 3, 0, 3, 0, 2}), {1, 3, 4, 0x00, 0x64, 0x00, 0x64}},
        {"the last register", WithCrc({1, 3, 0, 11, 0, 1}), {1, 3, 2, 0x03, 0xE8}},
        {"past the end", WithCrc({1, 3, 0, 11, 0, 2}), {1, 0x83, 2}},
        {"register 50", WithCrc({1, 3, 0, 50, 0, 1}), {1, 0x83, 2}},
        {"input register 50", WithCrc({1, 4, 0, 50, 0, 1}), {1, 0x84, 2}},
        {"no registers", WithCrc({1, 3, 0, 0, 0, 0}), {1, 0x83, 3}},
        {"too many registers", WithCrc({1, 4, 0, 0, 0, 126}), {1, 0x84, 3}},
        {"write register 7", WithCrc({1, 6, 0, 7, 0, 1}), {1, 0x86, 2}},
        {"write register 12", WithCrc({1, 6, 0, 12, 0, 1}), {1, 0x86, 2}},
        {"mode 9", WithCrc({1, 6, 0, 1, 0, 9}), {1, 0x86, 3}},
        {"read coils", WithCrc({1, 1, 0, 0, 0, 1}), {1, 0x81, 1}},
        {"write registers", WithCrc({1, 0x10, 0, 4, 0, 1, 2, 0x03, 0xE8}), {1, 0x90, 1}},
        {"unknown function", WithCrc({1, 0x2B, 0x0E}), {1, 0xAB, 1}},
    };
    for (const auto& c : cases) {
        const auto reply = Answer(c.request);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(*reply, WithCrc(c.reply)) << c.name;
    }
    EXPECT_EQ(bank.holding()[1], 1) << "a refused write changes nothing";
}

TEST_F(RtuSlaveTest, WriteIsAnsweredWithItsEchoAndTakesEffect) {
    for (const CommandFrame& frame : {FrameModeCR, FrameLoadOn}) {
        EXPECT_EQ(Answer(Of(frame)), Of(frame));
    }
    // Spelled out with its CRC, so this case does not depend on WithCrc. 0x03E8 is 1000, or 10.00
    // A.
    const Frame setTenAmps{0x01, 0x06, 0x00, 0x04, 0x03, 0xE8, 0xC8, 0xB5};
    EXPECT_EQ(Answer(setTenAmps), setTenAmps);
    EXPECT_EQ(bank.holding()[4], 1000);
    EXPECT_EQ(model.settings.mode, RegulationMode::CR);
    EXPECT_TRUE(model.settings.inputOn);
}

TEST_F(RtuSlaveTest, BadCrcOrAnotherUnitGetsNoReply) {
    Frame badCrc = Of(FrameLoadOn);
    // One flipped bit in the CRC is enough to have the request ignored.
    badCrc.back() ^= 0x01;
    const Frame cases[] = {
        badCrc,
        WithCrc({2, 3, 0, 0, 0, 12}),
        WithCrc({0, 6, 0, 2, 0, 1}),
        WithCrc({2, 0x2B, 0x0E}),
        {0x01},
        {},
    };
    // Units share one line, so a reply to a frame for someone else would collide with theirs. The
    // write to address 0 would switch the input on if it were obeyed.
    for (const Frame& request : cases) {
        EXPECT_FALSE(Answer(request)) << request.size() << " bytes";
    }
    EXPECT_EQ(bank.holding()[2], 0) << "an ignored write changes nothing";
}

TEST_F(RtuSlaveTest, AnotherUnitAddressIsServedWhenChosen) {
    const auto reply = AnswerRequest(WithCrc({7, 3, 0, 1, 0, 1}), 7, bank);
    EXPECT_EQ(reply, WithCrc({7, 3, 2, 0, 1}));
    // The same bank now ignores a request to unit 1, so the address comes from the argument alone.
    EXPECT_FALSE(AnswerRequest(Of(FrameReadSettings), 7, bank));
}

}  // namespace
}  // namespace pelmora::loadsim
