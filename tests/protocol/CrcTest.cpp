#include <gtest/gtest.h>

#include <string_view>

#include "protocol/Crc.h"
#include "protocol/Frames.h"

namespace pelmora {
namespace {

TEST(ModbusCrc16, MatchesTheCheckValue) {
    std::string_view check = "123456789";
    EXPECT_EQ(ModbusCrc16({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
              0x4B37);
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
        std::uint16_t crc = ModbusCrc16(std::span(frame).first(6));
        EXPECT_EQ(frame[6], crc & 0xFF) << name;
        EXPECT_EQ(frame[7], crc >> 8) << name;
    }
}

}  // namespace
}  // namespace pelmora
