/*
 * Turns the words and register codes that name a regulation mode into that mode, and a typed
 * decimal into the raw value the mode takes. The lookups rest on one table, searched by word or
 * indexed by the mode itself. CheckedSetValue parses with the mode's display decimals and holds
 * the result to MaxRaw. Its failure messages build their range from the same limit, so the range
 * shown is the one enforced.
 */
#include "master/SetValues.h"

#include <algorithm>

#include "master/Decimal.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

const RegisterDisplay& DisplayOf(RegulationMode mode) {
    return SetValueRowOf(mode).display;
}

}  // namespace

// Modes count from 1 and the table from 0. There is no bounds check, so the mode must be one of
// the four.
const ModeSetValue& SetValueOf(RegulationMode mode) {
    return kModeSetValues[static_cast<std::size_t>(mode) - 1];
}
// The lookup above goes by position: a reordered table would give one mode another's unit and
// limit, so it must not build.
static_assert(kModeSetValues[0].mode == RegulationMode::CC &&
              kModeSetValues[1].mode == RegulationMode::CV &&
              kModeSetValues[2].mode == RegulationMode::CW &&
              kModeSetValues[3].mode == RegulationMode::CR);

std::optional<RegulationMode> ModeNamed(std::string_view name) {
    for (const auto& m : kModeSetValues) {
        if (m.name == name) return m.mode;
    }
    return std::nullopt;
}

std::optional<RegulationMode> ModeOfQuantity(std::string_view quantity) {
    for (const auto& m : kModeSetValues) {
        if (m.quantity == quantity) return m.mode;
    }
    return std::nullopt;
}

std::optional<RegulationMode> ModeOfCode(std::uint16_t code) {
    const int low = code & 0xFF;
    // 0x0302 gives mode 2; 0x0300 and 0x0005 give none.
    if (low < 1 || low > 4) return std::nullopt;
    return static_cast<RegulationMode>(low);
}

std::uint32_t MaxRaw(RegulationMode mode) {
    const ModeSetValue& m = SetValueOf(mode);
    // This limit is already raw and must not be scaled by the divisor.
    if (m.ratedLimit == kRegisterMax) return kRegisterMax;
    const auto divisor = static_cast<std::uint32_t>(DisplayOf(mode).divisor);
    return std::min(kRegisterMax, m.ratedLimit * divisor);
}

std::uint16_t CheckedSetValue(RegulationMode mode, std::string_view text) {
    const ModeSetValue& m = SetValueOf(mode);
    const RegisterDisplay& display = DisplayOf(mode);
    const std::string what = std::string(m.quantity) + " '" + std::string(text) + "'";
    const std::string range = "0 to " + SetValueText(mode, MaxRaw(mode));
    const auto parsed = ParseDecimal(text, display.decimals);
    if (const auto* error = std::get_if<DecimalError>(&parsed)) {
        switch (*error) {
            case DecimalError::NotANumber:
                throw CtlFailure(ExitStatus::Usage, what + " is not a number of " +
                                                        std::string(m.unit) + " (" + range + ")");
            case DecimalError::Negative:
                throw CtlFailure(ExitStatus::Usage, what + " is negative: the load takes " + range);
            case DecimalError::TooManyDecimals:
                throw CtlFailure(
                    ExitStatus::Usage,
                    what + " is finer than the load sets it: steps of " + SetValueText(mode, 1));
            // Leaves the switch for the range failure below, since a parse error holds no raw
            // value.
            case DecimalError::TooLarge:
                break;
        }
    }
    const auto* raw = std::get_if<std::uint64_t>(&parsed);
    if (raw == nullptr || *raw > MaxRaw(mode)) {
        throw CtlFailure(ExitStatus::Usage, what + " is outside the load's range, " + range);
    }
    // MaxRaw is at most 0xFFFF, so the cast loses nothing.
    return static_cast<std::uint16_t>(*raw);
}

std::string SetValueText(RegulationMode mode, std::uint32_t raw) {
    return DecimalText(raw, DisplayOf(mode).decimals) + " " + std::string(SetValueOf(mode).unit);
}

}  // namespace pelmora::ctl
