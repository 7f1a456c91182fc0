/*
 * Pins down the Modbus CRC against a known value, then uses it to check the hand-written command
 * frames, and last the pair that appends and verifies it. Low byte first is the order checked
 * throughout.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace pelmora {
namespace {

TEST(ModbusCrc16, MatchesTheCheckValue) {
    std::string_view check = "123456789";
    EXPECT_EQ(ModbusCrc16({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
              0x4B37);
    // With no input the register keeps its starting value.
    EXPECT_EQ(ModbusCrc16({}), 0xFFFF);
}

TEST(ModbusCrc16, ClosesEveryFixedFrameLowByteFirst) {
    const struct {
        const char* name;
        CommandFrame frame;
    } frames[] = {
        {"FrameModeCC", FrameModeCC},
        {"FrameModeCV", FrameModeCV},
        {"FrameModeCW", FrameModeCW},
        {"FrameModeCR", FrameModeCR},
        {"FrameLoadOn", FrameLoadOn},
        {"FrameLoadOff", FrameLoadOff},
        {"FrameReadSettings", FrameReadSettings},
        {"FrameReadMeasurements", FrameReadMeasurements},
    };
    for (const auto& [name, frame] : frames) {
        // The CRC covers the first six bytes of the eight, and the last two hold it.
        std::uint16_t crc = ModbusCrc16(std::span(frame).first(6));
        EXPECT_EQ(frame[6], crc & 0xFF) << name;
        EXPECT_EQ(frame[7], crc >> 8) << name;
    }
}

TEST(ModbusCrc16, IsAppendedAndCheckedLowByteFirst) {
    const std::vector<std::uint8_t> check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    std::vector<std::uint8_t> framed = WithCrc(check);
    EXPECT_EQ(std::vector<std::uint8_t>(framed.end() - 2, framed.end()),
              (std::vector<std::uint8_t>{0x37, 0x4B}));
    EXPECT_TRUE(EndsWithCrc(framed));
    // Flips one bit in each byte in turn, the CRC's own two included.
    for (std::size_t i = 0; i < framed.size(); ++i) {
        std::vector<std::uint8_t> broken = framed;
        broken[i] ^= 0x01;
        EXPECT_FALSE(EndsWithCrc(broken)) << "byte " << i;
    }
    std::swap(framed[framed.size() - 2], framed[framed.size() - 1]);
    EXPECT_FALSE(EndsWithCrc(framed));
    // One byte is too short to hold a CRC and must be refused without reading before it.
    EXPECT_FALSE(EndsWithCrc(std::vector<std::uint8_t>{0xFF}));
}

}  // namespace
}  // namespace pelmora
