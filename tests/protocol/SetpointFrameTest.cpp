/*
 * Checks two steps of setting a load: SetpointRegister picks a register number from the mode
 * radios and the caption, and BuildSetpointFrame wraps that register, the unit and the value into
 * a command frame. Hex turns a built frame into text so that it can be compared with the table. In
 * the expected text the first byte is the unit, then comes 06, then the register and the value,
 * high byte first, and two closing bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/Frames.h"

namespace pelmora {
namespace {

// Fills ModeRadios by position, so its fields must stay in the order CC, CV, CW, CR or the
// constants below silently change meaning.
ModeRadios Checked(bool cc, bool cv, bool cw, bool cr) {
    return {cc, cv, cw, cr};
}

const ModeRadios kNone{};
const ModeRadios kCC = Checked(true, false, false, false);
const ModeRadios kCV = Checked(false, true, false, false);
const ModeRadios kCW = Checked(false, false, true, false);
const ModeRadios kCR = Checked(false, false, false, true);

// A calibration caption gives 8 to 11 whatever the radio: CV with "电压系数" gives 9, not 3. Any other
// caption leaves the choice to the radios, and 4 is the answer when none is set. The match is
// exact, so the trailing space in the last row falls back to CR's 6.
TEST(SetpointRegister, CalibrationCaptionWinsOverTheRadios) {
    const struct {
        ModeRadios radios;
        const char* caption;
        std::uint8_t reg;
    } cases[] = {
        {kNone, "", 4},
        {kNone, "设定电流", 4},
        {kCV, "设定电压", 3},
        {kCC, "", 4},
        {kCW, "", 5},
        {kCR, "", 6},
        {Checked(false, true, true, false), "", 5},  // a later radio overwrites
        {Checked(true, true, false, false), "", 4},  // CC is tested after CV
        {kNone, "电压偏差", 8},
        {kCV, "电压系数", 9},
        {kCC, "电流偏差", 10},
        {kCR, "电流系数", 11},
        {kCR, "电流系数 ", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetpointRegister(c.radios, Gbk(c.caption)), c.reg) << c.caption;
    }
}

// The caption goes in without Gbk(), so it matches no calibration name and CR's 6 comes back
// instead of 11.
TEST(SetpointRegister, ComparesTheCaptionAsGbk) {
    EXPECT_EQ(SetpointRegister(kCR, "电流系数"), 6);
}

std::string Hex(const CommandFrame& frame) {
    std::string text;
    for (std::uint8_t byte : frame) {
        static const char digits[] = "0123456789ABCDEF";
        // The space goes before each byte but the first, so the text has none at either end.
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

// The target is limited to 0..setpointMax before it is encoded: 70000 becomes FF FF, -5 becomes 00
// 00, and 1200 with a maximum of 1000 becomes 03 E8. The unit text is read as decimal and cut to
// one byte: "20" gives 14, "300" gives 2C (300 - 256 = 44), and an empty text gives 00.
TEST(BuildSetpointFrame, BuildsClampsAndAddresses) {
    const struct {
        const char* unit;
        ModeRadios radios;
        const char* caption;
        std::int32_t targetRaw;
        std::int32_t setpointMax;
        const char* frame;
        std::int32_t clamped;
    } cases[] = {
        {"1", kCC, "设定电流", 1000, 65535, "01 06 00 04 03 E8 C8 B5", 1000},
        {"1", kCV, "设定电压", 125, 65535, "01 06 00 03 00 7D B9 EB", 125},
        {"1", kNone, "电压偏差", 0, 65535, "01 06 00 08 00 00 08 08", 0},
        {"1", kCC, "设定电流", 70000, 65535, "01 06 00 04 FF FF C9 BB", 65535},
        {"1", kCC, "设定电流", 65536, 65535, "01 06 00 04 FF FF C9 BB", 65535},
        {"1", kCC, "设定电流", -5, 65535, "01 06 00 04 00 00 C8 0B", 0},
        {"1", kCC, "设定电流", 1200, 1000, "01 06 00 04 03 E8 C8 B5", 1000},
        {"2", kCV, "设定电压", 125, 65535, "02 06 00 03 00 7D B9 D8", 125},
        {"20", kCC, "设定电流", 1000, 65535, "14 06 00 04 03 E8 CA 70", 1000},
        {"300", kCW, "设定功率", 1, 65535, "2C 06 00 05 00 01 5E 76", 1},
        {"", kNone, "", 1, 65535, "00 06 00 04 00 01 08 1A", 1},
        {"1", kCR, "电流系数", 500, 65535, "01 06 00 0B 01 F4 F8 1F", 500},
        {"1", kCR, "设定阻值", 1000, 65535, "01 06 00 06 03 E8 69 75", 1000},
        {"1", kCC, "电压系数", 10000, 65535, "01 06 00 09 27 10 43 F4", 10000},
        {"1", kCV, "电流偏差", 100, 65535, "01 06 00 0A 00 64 A8 23", 100},
    };
    for (const auto& c : cases) {
        SetpointFrame built =
            BuildSetpointFrame({Gbk(c.unit), c.radios, Gbk(c.caption), c.targetRaw, c.setpointMax});
        EXPECT_EQ(Hex(built.frame), c.frame) << c.caption << ' ' << c.targetRaw;
        // The limited value is also handed back, so a caller can see what was really encoded.
        EXPECT_EQ(built.targetRaw, c.clamped) << c.caption << ' ' << c.targetRaw;
    }
}

}  // namespace
}  // namespace pelmora
