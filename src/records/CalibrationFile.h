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

// A coefficient multiplies what the load measures: 0 would make every reading 0.
inline constexpr std::array<bool, kCalibrationCount> kCalibrationIsCoefficient{false, true, false,
                                                                               true};

using CalibrationValues = std::array<std::uint16_t, kCalibrationCount>;

struct CalibrationRecord {
    std::optional<int> unit;
    std::string time;
    CalibrationValues raw{};
};

// Holding registers 8 to 11 of a read of the settings.
CalibrationValues CalibrationOf(const std::array<std::uint16_t, 12>& settings);

std::string CalibrationJson(const CalibrationRecord& record);

// Throws CtlFailure(Usage) naming the file and what is wrong with it: every one of the four
// registers exactly once, each a whole number 0 to 65535, a coefficient not 0, the unit 1 to
// 247 where it is given. Nothing of the file's own text is in the message.
CalibrationRecord ParseCalibrationJson(const std::string& text, const std::string& fileName);

}  // namespace pelmora::ctl
