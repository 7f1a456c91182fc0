#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "protocol/Frames.h"
#include "protocol/RegisterMap.h"

namespace pelmora {
namespace {

const RegisterDisplay& Readout(std::uint8_t reg) {
    for (const RegisterDisplay& display : kMeasurementReadouts) {
        if (display.reg == reg) return display;
    }
    throw std::out_of_range("no readout for register " + std::to_string(reg));
}

const RegisterDisplay& SetValue(RegulationMode mode) {
    for (const SetValueRow& row : kSetValueRows) {
        if (row.mode == mode) return row.display;
    }
    throw std::out_of_range("no set value row");
}

const RegisterDisplay& Calibration(std::uint8_t reg) {
    for (const CalibrationRow& row : kCalibrationRows) {
        if (row.display.reg == reg) return row.display;
    }
    throw std::out_of_range("no calibration row for register " + std::to_string(reg));
}

// A reply of 29 decimal fields, zero but for one register.
std::vector<GbkText> FieldsWith(std::uint8_t reg, int high, int low) {
    std::vector<GbkText> fields(29, "0");
    fields[3 + 2 * reg] = std::to_string(high);
    fields[4 + 2 * reg] = std::to_string(low);
    return fields;
}

TEST(RegisterText, ScalesAndLabelsEveryKindOfRegister) {
    const struct {
        const char* what;
        const RegisterDisplay& display;
        int high;
        int low;
        const char* text;
    } cases[] = {
        {"temperature 1", Readout(3), 0x00, 0x23, "35C"},
        {"temperature 2", Readout(4), 0x00, 0x00, "0C"},
        {"voltage", Readout(5), 0x00, 0x7D, "12.5V"},
        {"voltage zero", Readout(5), 0x00, 0x00, "0.0V"},
        {"current", Readout(6), 0x04, 0xD2, "12.34A"},
        {"power", Readout(7), 0xFF, 0xFF, "655.35W"},
        {"resistance", Readout(8), 0x00, 0x64, "100R"},
        {"capacity", Readout(9), 0x27, 0x10, "10000mAh"},
        {"energy", Readout(10), 0x00, 0x05, "5Wh"},
        {"running time", Readout(11), 0x01, 0x00, "256Min"},
        {"CC set value", SetValue(RegulationMode::CC), 0x03, 0xE8, "10.00A"},
        {"CV set value", SetValue(RegulationMode::CV), 0x00, 0x7D, "12.5V"},
        {"CW set value", SetValue(RegulationMode::CW), 0x00, 0x05, "0.05W"},
        {"CR set value", SetValue(RegulationMode::CR), 0x00, 0x64, "100R"},
        {"voltage offset", Calibration(8), 0x00, 0x00, "0"},
        {"voltage coefficient", Calibration(9), 0xFF, 0xFF, "65535"},
        {"current offset", Calibration(10), 0x01, 0xF4, "500"},
        {"current coefficient", Calibration(11), 0x12, 0x34, "4660"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterText(FieldsWith(c.display.reg, c.high, c.low), c.display), c.text)
            << c.what;
    }
}

TEST(RegisterMap, ShowsEachSetValueFromTheRegisterItsStepWrites) {
    for (const SetValueRow& row : kSetValueRows) {
        ModeRadios radios;
        radios.cc = row.mode == RegulationMode::CC;
        radios.cv = row.mode == RegulationMode::CV;
        radios.cw = row.mode == RegulationMode::CW;
        radios.cr = row.mode == RegulationMode::CR;
        EXPECT_EQ(SetpointRegister(radios, Gbk(row.caption)), row.display.reg) << row.caption;
    }
    for (const CalibrationRow& row : kCalibrationRows) {
        EXPECT_EQ(SetpointRegister({}, Gbk(row.caption)), row.display.reg) << row.caption;
    }
}

}  // namespace
}  // namespace pelmora
