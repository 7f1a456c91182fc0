#pragma once

// The parameters of SCPI commands: decimal numbers (NR1 "25", NR2 "2.5", NR3 "2.5E-1") with
// an optional unit suffix ("2500mA", "1.2 kOHM"), MINimum/MAXimum, booleans and the
// character data of a choice. Numbers become register steps exactly, never through a binary
// fraction, so that a value finer than a register's step is seen as such, not rounded.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "scpi/ScpiError.h"

namespace pelmora::ctl {

// A suffix and the power of ten it scales the base unit by: {"MA", -3}. Suffixes are
// matched in any case; "M" is milli, as SCPI has it, and MOHM is mega.
struct UnitSuffix {
    std::string_view text;
    int powerOfTen;
};
using UnitSuffixes = std::span<const UnitSuffix>;

extern const UnitSuffix kAmpereSuffixes[3];
extern const UnitSuffix kVoltSuffixes[3];
extern const UnitSuffix kWattSuffixes[3];
extern const UnitSuffix kOhmSuffixes[3];

// The value in whole steps of 10^-decimals of the base unit: "2.5" A with 2 decimals is 250.
// DataType: not a number; InvalidSuffix: a suffix not of this unit; DataOutOfRange:
// negative, finer than a step, or beyond 64 bits.
std::variant<std::uint64_t, ScpiErrorCode> StepsOf(std::string_view text, UnitSuffixes units,
                                                    int decimals);

// A whole number as IEEE 488.2 takes an NRf where an integer is wanted: rounded to the
// nearest, halves away from zero ("1.5" is 2). DataType: not a number; DataOutOfRange:
// negative or beyond 64 bits.
std::variant<std::uint64_t, ScpiErrorCode> RoundedWhole(std::string_view text);

// MINimum, MAXimum, DEFault.
enum class Bound { Minimum, Maximum, Default };
std::optional<Bound> BoundNamed(std::string_view text);

// ON or OFF in any case, or a number: OFF when it rounds to 0, ON otherwise.
std::optional<bool> BooleanOf(std::string_view text);

}  // namespace pelmora::ctl
