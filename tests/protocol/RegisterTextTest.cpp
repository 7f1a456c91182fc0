// The register map's known answers, written out: which register each readout, mode and
// calibration caption stands for, and the text a raw value becomes there.
#include <gtest/gtest.h>

#include <string>

#include "protocol/Frames.h"
#include "protocol/RegisterMap.h"

namespace pelmora {
namespace {

// A reply of 29 decimal fields, zero but for one register.
std::vector<GbkText> FieldsWith(std::uint8_t reg, std::uint16_t raw) {
    // The first three fields stand for the reply's header, so register 0 begins at field 3. The
    // raw value is split into high and low byte, as on the wire.
    std::vector<GbkText> fields(29, "0");
    fields[3 + 2 * reg] = std::to_string(raw >> 8);
    fields[4 + 2 * reg] = std::to_string(raw & 0xFF);
    return fields;
}

// The raw value is an integer and the display decides where the decimal point goes: 0x007D is 125
// and shows as 12.5V, 0x04D2 is 1234 and shows as 12.34A. The 0xFFFF cases show that values are
// unsigned, and the small ones that the zeros around the point are kept.
TEST(RegisterMap, EachReadoutShowsItsInputRegisterScaledWithItsUnit) {
    const struct {
        std::size_t readout;  // 0 for 编辑框1 ... 8 for 编辑框9
        std::uint8_t reg;
        std::uint16_t raw;
        const char* text;
    } cases[] = {
        {0, 3, 0x0023, "35C"},     {0, 3, 0xFFFF, "65535C"},    {1, 4, 0x0000, "0C"},
        {2, 5, 0x007D, "12.5V"},   {2, 5, 0x0000, "0.0V"},      {2, 5, 0xFFFF, "6553.5V"},
        {3, 6, 0x04D2, "12.34A"},  {3, 6, 0xFFFF, "655.35A"},   {4, 7, 0x0005, "0.05W"},
        {4, 7, 0xFFFF, "655.35W"}, {5, 8, 0x0064, "100R"},      {6, 9, 0x2710, "10000mAh"},
        {6, 9, 0xFFFF, "65535mAh"}, {7, 10, 0x0005, "5Wh"},     {8, 11, 0x0100, "256Min"},
    };
    // Asserted first, because the loop indexes the table by readout.
    ASSERT_EQ(kMeasurementReadouts.size(), 9U);
    for (const auto& c : cases) {
        SCOPED_TRACE("编辑框" + std::to_string(c.readout + 1) + " " + c.text);
        const RegisterDisplay& display = kMeasurementReadouts[c.readout];
        EXPECT_EQ(display.reg, c.reg);
        // The expected text is converted with Gbk, so that both sides are compared in the same
        // encoding.
        EXPECT_EQ(RegisterText(FieldsWith(c.reg, c.raw), display), Gbk(c.text));
    }
}

// The step unit is one whole unit in raw counts: 100 for the modes with two decimals, 10 for volts
// with one, 1 for ohms with none.
TEST(RegisterMap, EachModeHasItsCaptionStepUnitFineStepsAndSetValueRegister) {
    const struct {
        RegulationMode mode;
        std::uint8_t code;
        const char* caption;
        std::int32_t stepUnit;
        FineStepsEnabled fineSteps;  // 按钮15, 按钮8, 按钮14, 按钮9
        std::uint8_t reg;
        std::uint16_t raw;
        const char* text;
    } cases[] = {
        {RegulationMode::CC, 1, "设定电流", 100, {true, true, true, true}, 4, 1000, "10.00A"},
        {RegulationMode::CV, 2, "设定电压", 10, {true, true, false, false}, 3, 125, "12.5V"},
        {RegulationMode::CW, 3, "设定功率", 100, {true, true, true, true}, 5, 5, "0.05W"},
        {RegulationMode::CR, 4, "设定阻值", 1, {false, false, false, false}, 6, 100, "100R"},
    };
    ASSERT_EQ(kSetValueRows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.caption);
        // Rows are compared by position, so reordering the table fails here even when each row is
        // still right.
        const SetValueRow& row = kSetValueRows[i];  // the order the radios are tested in
        EXPECT_EQ(row.mode, c.mode);
        EXPECT_EQ(static_cast<std::uint8_t>(row.mode), c.code);
        // Comparing addresses demands that the lookup return the table's own row, not an equal
        // copy.
        EXPECT_EQ(&SetValueRowOf(c.mode), &row);
        EXPECT_EQ(row.caption, c.caption);
        EXPECT_EQ(row.stepUnit, c.stepUnit);
        EXPECT_EQ(row.fineSteps, c.fineSteps);
        EXPECT_EQ(row.display.reg, c.reg);
        EXPECT_EQ(RegisterText(FieldsWith(c.reg, c.raw), row.display), Gbk(c.text));
    }
}

// These registers have no unit and no decimal point: 0x01F4 shows as 500. Here too the position in
// the table is part of what is checked.
TEST(RegisterMap, EachCalibrationCaptionShowsItsRegisterAsAPlainNumber) {
    const struct {
        const char* caption;
        std::uint8_t reg;
        std::uint16_t raw;
        const char* text;
    } cases[] = {
        {"电压偏差", 8, 0, "0"},
        {"电压系数", 9, 0xFFFF, "65535"},
        {"电流偏差", 10, 0x01F4, "500"},
        {"电流系数", 11, 0x1234, "4660"},
    };
    ASSERT_EQ(kCalibrationRows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.caption);
        const CalibrationRow& row = kCalibrationRows[i];  // the order the captions are tested in
        EXPECT_EQ(row.caption, c.caption);
        EXPECT_EQ(row.display.reg, c.reg);
        EXPECT_EQ(RegisterText(FieldsWith(c.reg, c.raw), row.display), Gbk(c.text));
    }
}

// A step writes the register whose value the set-value field shows.
TEST(RegisterMap, TheFrameBuilderAddressesTheSameRegisters) {
    const struct {
        ModeRadios radios;
        const char* caption;
        std::uint8_t reg;
    } cases[] = {
        {{.cc = true}, "设定电流", 4}, {{.cv = true}, "设定电压", 3},
        {{.cw = true}, "设定功率", 5}, {{.cr = true}, "设定阻值", 6},
        {{}, "电压偏差", 8},           {{}, "电压系数", 9},
        {{}, "电流偏差", 10},          {{.cr = true}, "电流系数", 11},
    };
    // The set-value captions come with their mode's radio set, the calibration captions mostly
    // with none. The last case sets the cr radio beside a calibration caption and still expects
    // 11, so the caption decides there and not the radio.
    for (const auto& c : cases) {
        EXPECT_EQ(SetpointRegister(c.radios, Gbk(c.caption)), c.reg) << c.caption;
    }
}

}  // namespace
}  // namespace pelmora
