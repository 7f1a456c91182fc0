#pragma once

// The four regulation modes as the command line names them, the set value each one holds,
// and the load's ratings that bound what may be written.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/RegisterMap.h"

namespace pelmora::ctl {

inline constexpr std::uint32_t kRegisterMax = 0xFFFF;
inline constexpr std::uint32_t kRatedVolts = 60;
inline constexpr std::uint32_t kRatedAmps = 50;

struct ModeSetValue {
    RegulationMode mode;
    std::string_view name;      // as typed after "set mode" and shown in a reading
    std::string_view quantity;  // as typed after "set"
    std::string_view unit;      // as shown after the value
    std::uint32_t ratedLimit;   // in whole display units; kRegisterMax: only the register bounds it
};

inline constexpr std::array<ModeSetValue, 4> kModeSetValues{{
    {RegulationMode::CC, "cc", "current", "A", kRatedAmps},
    {RegulationMode::CV, "cv", "voltage", "V", kRatedVolts},
    {RegulationMode::CW, "cw", "power", "W", kRegisterMax},
    {RegulationMode::CR, "cr", "resistance", "Ω", kRegisterMax},
}};

const ModeSetValue& SetValueOf(RegulationMode mode);
std::optional<RegulationMode> ModeNamed(std::string_view name);
std::optional<RegulationMode> ModeOfQuantity(std::string_view quantity);
// The mode a register 1 value stands for; the high byte is not part of it.
std::optional<RegulationMode> ModeOfCode(std::uint16_t code);

// The largest raw value of the mode's set value: its rating or the register's end.
std::uint32_t MaxRaw(RegulationMode mode);

// The raw set value of text in the mode's display units ("10.5" A is 1050), or a usage
// failure saying why not.
std::uint16_t CheckedSetValue(RegulationMode mode, std::string_view text);

// "10.50 A"
std::string SetValueText(RegulationMode mode, std::uint32_t raw);

}  // namespace pelmora::ctl
