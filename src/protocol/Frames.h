#pragma once

// The console's 8-byte request frames: the fixed ones and the built set-value write.

#include <array>
#include <cstdint>

#include "text/GbkText.h"

namespace pelmora {

using CommandFrame = std::array<std::uint8_t, 8>;

inline constexpr CommandFrame FrameModeCC{0x01, 0x06, 0x00, 0x01, 0x00, 0x01, 0x19, 0xCA};
inline constexpr CommandFrame FrameModeCV{0x01, 0x06, 0x00, 0x01, 0x00, 0x02, 0x59, 0xCB};
inline constexpr CommandFrame FrameModeCW{0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B};
inline constexpr CommandFrame FrameModeCR{0x01, 0x06, 0x00, 0x01, 0x00, 0x04, 0xD9, 0xC9};
inline constexpr CommandFrame FrameLoadOn{0x01, 0x06, 0x00, 0x02, 0x00, 0x01, 0xE9, 0xCA};
inline constexpr CommandFrame FrameLoadOff{0x01, 0x06, 0x00, 0x02, 0x00, 0x00, 0x28, 0x0A};
inline constexpr CommandFrame FrameReadSettings{0x01, 0x03, 0x00, 0x00, 0x00, 0x0C, 0x45, 0xCF};
inline constexpr CommandFrame FrameReadMeasurements{0x01, 0x04, 0x00, 0x00, 0x00, 0x0C, 0xF0, 0x0F};

inline constexpr CommandFrame setpointFrameTemplate{0x01, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};

inline constexpr std::int32_t kSetpointMax = 0xFFFF;

// Which of the four mode radios are checked (the window lets at most one be).
struct ModeRadios {
    bool cc = false;
    bool cv = false;
    bool cw = false;
    bool cr = false;
};

// Everything the set-value frame is built from, as read off the window.
struct SetpointRequest {
    GbkText unitText;  // the selected item of 设备ID
    ModeRadios radios;
    GbkText caption;  // the caption of 标签1
    std::int32_t targetRaw = 0;
    std::int32_t setpointMax = kSetpointMax;
};

struct SetpointFrame {
    CommandFrame frame{};
    std::int32_t targetRaw = 0;  // clamped to 0..setpointMax
};

// The holding register a set-value write addresses: the checked radio, then a calibration
// caption, which wins.
std::uint8_t SetpointRegister(const ModeRadios& radios, const GbkText& caption);

SetpointFrame BuildSetpointFrame(const SetpointRequest& request);

// Write Single Register to unit: reg set to value.
CommandFrame WriteRegisterFrame(std::uint8_t unit, std::uint8_t reg, std::uint16_t value);

// frame as sent to another unit: its first byte, and so its CRC, changed. Unit 1 gives the
// frame as it stands.
CommandFrame AddressedTo(const CommandFrame& frame, std::uint8_t unit);

}  // namespace pelmora
