#pragma once

// The load's registers: what each means, and how its raw value becomes a display text.
// Captions are UTF-8 here; compare them with a window text only after Gbk().

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/GbkText.h"

namespace pelmora {

enum class RegulationMode : std::uint8_t { CC = 1, CV = 2, CW = 3, CR = 4 };

struct RegisterDisplay {
    std::uint8_t reg;
    std::int32_t divisor;  // 1: shown as it stands
    std::int32_t decimals;
    std::string_view suffix;
};

// The fine-step buttons in the order their enabled state is written: 按钮15, 按钮8, 按钮14, 按钮9.
using FineStepsEnabled = std::array<bool, 4>;

// A set-value display state, one per mode, in the order the radios are tested: CC, CV, CW, CR.
struct SetValueRow {
    RegulationMode mode;
    std::string_view caption;
    std::int32_t stepUnit;
    FineStepsEnabled fineSteps;
    RegisterDisplay display;
};

// A calibration display state, in the order the captions are tested.
struct CalibrationRow {
    std::string_view caption;
    RegisterDisplay display;
};

inline constexpr std::string_view kSetValuePrefix = "设定";
inline constexpr std::string_view kInitialCaption = "设定\r\n电压";
inline constexpr std::int32_t kCalibrationStepUnit = 100;

inline constexpr std::array<SetValueRow, 4> kSetValueRows{{
    {RegulationMode::CC, "设定电流", 100, {true, true, true, true}, {4, 100, 2, "A"}},
    {RegulationMode::CV, "设定电压", 10, {true, true, false, false}, {3, 10, 1, "V"}},
    {RegulationMode::CW, "设定功率", 100, {true, true, true, true}, {5, 100, 2, "W"}},
    {RegulationMode::CR, "设定阻值", 1, {false, false, false, false}, {6, 1, 0, "R"}},
}};

// The rows stand in the order of the mode codes, so a mode finds its row by its code.
constexpr const SetValueRow& SetValueRowOf(RegulationMode mode) {
    return kSetValueRows[static_cast<std::size_t>(mode) - 1];
}
static_assert(SetValueRowOf(RegulationMode::CC).mode == RegulationMode::CC &&
              SetValueRowOf(RegulationMode::CV).mode == RegulationMode::CV &&
              SetValueRowOf(RegulationMode::CW).mode == RegulationMode::CW &&
              SetValueRowOf(RegulationMode::CR).mode == RegulationMode::CR);

inline constexpr std::array<CalibrationRow, 4> kCalibrationRows{{
    {"电压偏差", {8, 1, 0, ""}},
    {"电压系数", {9, 1, 0, ""}},
    {"电流偏差", {10, 1, 0, ""}},
    {"电流系数", {11, 1, 0, ""}},
}};

// The nine readouts 编辑框1 to 编辑框9 show input registers 3 to 11.
inline constexpr std::array<RegisterDisplay, 9> kMeasurementReadouts{{
    {3, 1, 0, "C"},
    {4, 1, 0, "C"},
    {5, 10, 1, "V"},
    {6, 100, 2, "A"},
    {7, 100, 2, "W"},
    {8, 1, 0, "R"},
    {9, 1, 0, "mAh"},
    {10, 1, 0, "Wh"},
    {11, 1, 0, "Min"},
}};

// FixedText of the register's value over its divisor, then the suffix (as GBK).
GbkText RegisterText(const std::vector<GbkText>& fields, const RegisterDisplay& display);

}  // namespace pelmora
