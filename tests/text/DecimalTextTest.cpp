/*
 * Checks the conversions between numbers and text from tables of input and expected result. Both
 * parsers read from the start of a GBK text, skip leading blanks, stop at the first character that
 * does not fit and give 0 when no number was found. Full-width digits and signs count like their
 * ASCII forms.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "text/ValueText.h"

namespace pelmora {
namespace {

TEST(ToDecimalText, WritesSignAndDigitsOnly) {
    // The smallest value has no positive counterpart in 32 bits, so code that negates first and
    // then writes digits would overflow on it.
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {255, "255"},
        {-7, "-7"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToDecimalText(c.value), c.text) << c.value;
}

TEST(ParseInteger, ReadsTheLeadingInteger) {
    // Values too large wrap modulo 2^32 instead of stopping at the limit: 4294967297 is 2^32 + 1
    // and gives 1.
    const struct {
        GbkText text;
        std::int32_t value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {" 12abc", 12},
        {"\t\r\n\v\f 42", 42},
        {"+7", 7},
        {"-3", -3},
        {"+-5", 0},
        {"- 5", 0},
        {"12 3", 12},
        {"007", 7},
        {"\xA3\xB1\xA3\xB1\xA3\xB5\xA3\xB2\xA3\xB0\xA3\xB0", 115200},  // full-width digits
        {"\xA3\xAD\xA3\xB3", -3},                                      // full-width minus
        {"\xA1\xA1\x39", 9},                                           // ideographic space, 9
        {"\xC3\xEB\x35", 0},                                           // 秒5
        {"7\xA3", 7},                                                  // a cut-off lead byte
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::numeric_limits<std::int32_t>::min()},
        {"4294967297", 1},
        {"99999999999", 1215752191},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, ReadsTheLongestDecimalPrefix) {
    // An exponent counts only if a digit follows it, so 2.5e+ stays 2.5; d and D work like e. The
    // comparison is exact, so 1d-1 has to give the very double that 0.1 is.
    const struct {
        GbkText text;
        double value;
    } cases[] = {
        {"", 0.0},
        {"abc", 0.0},
        {"0.5", 0.5},
        {"2\xC3\xEB", 2.0},                 // 2秒
        {"\xA3\xB0\xA3\xAE\xA3\xB5", 0.5},  // full-width 0.5
        {"1e1", 10.0},
        {"1D1", 10.0},
        {"1d-1", 0.1},
        {"1E+2", 100.0},
        {"2.5e", 2.5},
        {"2.5e+", 2.5},
        {"2.5ex", 2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {".", 0.0},
        {"-.", 0.0},
        {"-1.5x", -1.5},
        {"+.5e1", 5.0},
        {"1.2.3", 1.2},
        {" \t3.25", 3.25},
        {"1,5", 1.0},
        {"0x10", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"1e-2d", 0.01},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace pelmora
