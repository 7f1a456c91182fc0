/*
 * Checks FixedText, which writes a double with a chosen number of decimals. One test runs a table
 * of edge cases; the other sweeps the integers 0 to 65535 at three scales. The sweep compares with
 * strings that PointedDigits builds from the integer alone, so the expected text cannot share a
 * floating-point error with the code under test.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/ValueText.h"

namespace pelmora {
namespace {

// A value stored a little below its decimal form still rounds as written: 1.005 gives 1.01.
// Negative decimals round left of the point, and a negative that rounds to zero loses its sign.
TEST(FixedText, RoundsHalvesAwayFromZeroAndPads) {
    const struct {
        double value;
        std::int32_t decimals;
        const char* text;
    } cases[] = {
        {0, 2, "0.00"},
        {0, 1, "0.0"},
        {0, 0, "0"},
        {12.5, 2, "12.50"},
        {655.35, 2, "655.35"},
        {12.345, 2, "12.35"},
        {1.005, 2, "1.01"},
        {0.125, 2, "0.13"},
        {0.285, 2, "0.29"},
        {99.995, 2, "100.00"},
        {123456.785, 2, "123456.79"},  // the added 10^-12 is lost: an exact half
        {1000000.5, 0, "1000001"},
        {0.5, 0, "1"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-12.345, 2, "-12.35"},
        {0.00001, 2, "0.00"},
        {-0.001, 2, "0.00"},
        {0.3, 3, "0.300"},
        {1250, -2, "1300"},
        {1249, -2, "1200"},
        {-1250, -2, "-1300"},
        {1234567890123.0, 0, "1234567890123"},
        {12345678901234.0, 0, "1.234567890123e+13"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
    }
}

// The digits of x with a point set `decimals` places from the right, built from the integer.
std::string PointedDigits(int x, int decimals) {
    std::string digits = std::to_string(x);
    if (decimals == 0) return digits;
    if (digits.size() <= static_cast<std::size_t>(decimals)) {
        // Pads to one digit more than the decimals, so that a digit stands before the point: 5
        // with 2 decimals becomes 005, then 0.05.
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    return digits;
}

TEST(FixedText, ShowsEveryRegisterValueExactly) {
    int mismatches = 0;
    for (int x = 0; x <= 65535; ++x) {
        const std::string expected[] = {PointedDigits(x, 2), PointedDigits(x, 1),
                                        PointedDigits(x, 0)};
        const GbkText actual[] = {FixedText(x / 100.0, 2), FixedText(x / 10.0, 1), FixedText(x, 0)};
        for (int i = 0; i < 3; ++i) {
            // Counts each mismatch but prints the first ten, so a broad failure stays readable.
            if (actual[i] != expected[i] && ++mismatches <= 10) {
                ADD_FAILURE() << x << ": " << actual[i] << " instead of " << expected[i];
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace pelmora
