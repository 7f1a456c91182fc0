#pragma once

// The calibration file of cal save and cal load: JSON with the unit, the time and the four
// calibration registers, each with its raw value and its meaning.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/RegisterMap.h"

namespace pelmora::ctl {

inline constexpr std::size_t kCalibrationCount = kCalibrationRows.size();

// In the order of the register map's calibration rows: holding registers 8 to 11.
inline constexpr std::array<std::string_view, kCalibrationCount> kCalibrationMeanings{
    "voltage offset", "voltage coefficient", "current offset", "current coefficient"};

using CalibrationValues = std::array<std::uint16_t, kCalibrationCount>;

struct CalibrationRecord {
    std::optional<int> unit;
    std::string time;
    CalibrationValues raw{};
};

std::string CalibrationJson(const CalibrationRecord& record);

// Throws CtlFailure(Usage) naming the file and what is wrong with it: every one of the four
// registers exactly once, each a whole number 0 to 65535.
CalibrationRecord ParseCalibrationJson(const std::string& text, const std::string& fileName);

}  // namespace pelmora::ctl
