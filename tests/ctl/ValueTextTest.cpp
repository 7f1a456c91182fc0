// Values between the command line, the registers and the output: exact decimal texts, the
// load's ratings and the option values.
#include <gtest/gtest.h>

#include "master/Decimal.h"
#include "master/ExitStatus.h"
#include "ctl/OptionValues.h"
#include "master/SetValues.h"

namespace pelmora::ctl {
namespace {

// Tables of inputs and expected results pin down how operator text becomes a scaled integer and
// how such an integer is printed again. ParseDecimal returns either the number of register steps
// or the reason for refusing. CheckedSetValue adds the limits of a mode and throws where it
// refuses, and the other tests cover lookups by name or code and the parsing of durations. The
// tests share no state and need no order; the loops print the text of the failing row.
struct DecimalCase {
    const char* text;
    int decimals;
    // The kind of outcome is compared too: a number never equals an error, and one error never
    // equals another.
    std::variant<std::uint64_t, DecimalError> expected;
};

TEST(Decimal, ParsesExactlyOrSaysWhyNot) {
    // Digits finer than the register are refused, not rounded: at two decimals "10.500" is 1050,
    // but "10.505" is an error. Negative is reported only when a number follows the sign, so "-1"
    // is Negative while "-x" is NotANumber. The last row exceeds the 64-bit maximum of
    // 18446744073709551615.
    const DecimalCase cases[] = {
        {"10.5", 2, 1050ULL},
        {"10.50", 2, 1050ULL},
        {"10.500", 2, 1050ULL},  // trailing zeros are no finer than the register
        {"0.07", 2, 7ULL},
        {"0.29", 2, 29ULL},  // 0.29 * 100 is 28.999... as a double
        {".5", 1, 5ULL},
        {"12.", 1, 120ULL},
        {"65535", 0, 65535ULL},
        {"007", 0, 7ULL},
        {"10.505", 2, DecimalError::TooManyDecimals},
        {"1.5", 0, DecimalError::TooManyDecimals},
        {"", 2, DecimalError::NotANumber},
        {".", 2, DecimalError::NotANumber},
        {"-1", 2, DecimalError::Negative},
        {"-0.5", 1, DecimalError::Negative},
        {"-", 2, DecimalError::NotANumber},
        {"--1", 2, DecimalError::NotANumber},
        {"-x", 2, DecimalError::NotANumber},
        {"+1", 2, DecimalError::NotANumber},
        {"1e2", 2, DecimalError::NotANumber},
        {"1.2.3", 2, DecimalError::NotANumber},
        {" 1", 2, DecimalError::NotANumber},
        {"1,5", 2, DecimalError::NotANumber},
        {"99999999999999999999", 0, DecimalError::TooLarge},
    };
    for (const DecimalCase& c : cases) {
        EXPECT_EQ(ParseDecimal(c.text, c.decimals), c.expected) << c.text;
    }
}

TEST(Decimal, TextsHaveTheRegistersDecimals) {
    EXPECT_EQ(DecimalText(1234, 2), "12.34");
    EXPECT_EQ(DecimalText(7, 2), "0.07");
    EXPECT_EQ(DecimalText(0, 2), "0.00");
    EXPECT_EQ(DecimalText(125, 1), "12.5");
    EXPECT_EQ(DecimalText(65535, 0), "65535");
    EXPECT_EQ(DecimalText(0, 0), "0");
}

struct SetValueCase {
    RegulationMode mode;
    const char* text;
    // An empty {} in a row means refused, whereas 0 is an accepted raw value.
    std::optional<std::uint16_t> raw;  // nullopt: refused as a usage error
};

TEST(SetValues, CheckedAgainstTheRatingsAndTheRegister) {
    using M = RegulationMode;
    // Two kinds of upper bound meet here: 50 A and 60 V stop far below the register's end, while
    // 655.35 W is raw 65535, the most that 16 bits hold.
    const SetValueCase cases[] = {
        {M::CC, "0", 0},         {M::CC, "10.5", 1050},    {M::CC, "50", 5000},
        {M::CC, "50.00", 5000},  {M::CC, "50.01", {}},     {M::CC, "1.005", {}},
        {M::CV, "60", 600},      {M::CV, "60.0", 600},     {M::CV, "60.1", {}},
        {M::CV, "12.34", {}},    {M::CW, "655.35", 65535}, {M::CW, "655.36", {}},
        {M::CR, "65535", 65535}, {M::CR, "65536", {}},     {M::CR, "4.7", {}},
        {M::CC, "-1", {}},       {M::CC, "ten", {}},       {M::CC, "", {}},
    };
    for (const SetValueCase& c : cases) {
        const std::string what = std::string(SetValueOf(c.mode).quantity) + " " + c.text;
        // This asks whether a value is present, not whether it is nonzero, so the row for "0" is
        // checked as accepted.
        if (c.raw) {
            EXPECT_EQ(CheckedSetValue(c.mode, c.text), *c.raw) << what;
            continue;
        }
        try {
            CheckedSetValue(c.mode, c.text);
            ADD_FAILURE() << what << " was taken";
        } catch (const CtlFailure& failure) {
            EXPECT_EQ(failure.status, ExitStatus::Usage) << what;
            EXPECT_NE(std::string(failure.what()).find(c.text), std::string::npos)
                << "the message quotes the value: " << failure.what();
        }
    }
}

TEST(SetValues, ModesAndQuantitiesByName) {
    EXPECT_EQ(ModeNamed("cw"), RegulationMode::CW);
    EXPECT_EQ(ModeNamed("CW"), std::nullopt);
    EXPECT_EQ(ModeOfQuantity("resistance"), RegulationMode::CR);
    EXPECT_EQ(ModeOfQuantity("mode"), std::nullopt);
    EXPECT_EQ(ModeOfCode(0x0102), RegulationMode::CV) << "the high byte is no part of the mode";
    EXPECT_EQ(ModeOfCode(5), std::nullopt);
    EXPECT_EQ(ModeOfCode(0), std::nullopt);
    EXPECT_EQ(SetValueText(RegulationMode::CV, 125), "12.5 V");
}

// The durations of the command line are those of a program's file: "10m" is "10 min".
TEST(OptionValues, DurationsInSecondsMinutesAndHours) {
    // The results are compared exactly: "1.5m" is 1.5 * 60 = 90. A unit must match whole, so "10
    // min" passes and "10 mins" does not.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"90", 90.0}, {"0.2", 0.2}, {"0.2s", 0.2}, {"1.5m", 90.0}, {"6h", 21600.0},
        {"1 h", 3600.0}, {"10 min", 600.0}, {"10m", 600.0}, {"90 s", 90.0},
        {"", {}},     {"s", {}},    {"-1", {}},    {"5d", {}},     {"10 mins", {}},
        {"nan", {}},  {"inf", {}},  {"1e400", {}},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(ParseDuration(text), seconds) << text;
}

}  // namespace
}  // namespace pelmora::ctl
