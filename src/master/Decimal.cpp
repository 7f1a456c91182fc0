/*
 * Converts between raw register integers and decimal text purely by placing the point among the
 * digits, so nothing is rounded. A check at compile time ties this to the register map: each
 * divisor there must be the power of ten its decimals call for.
 */
#include "master/Decimal.h"

#include <algorithm>

#include "protocol/RegisterMap.h"

namespace pelmora::ctl {

namespace {

constexpr std::int32_t PowerOfTen(int n) {
    std::int32_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

constexpr bool DivisorsArePowersOfTen() {
    for (const auto& row : kSetValueRows) {
        if (row.display.divisor != PowerOfTen(row.display.decimals)) return false;
    }
    for (const auto& readout : kMeasurementReadouts) {
        if (readout.divisor != PowerOfTen(readout.decimals)) return false;
    }
    return true;
}
static_assert(DivisorsArePowersOfTen(), "a register is shown by moving its decimal point");

// Larger than any register's raw value by far, small enough that the digits cannot overflow.
constexpr std::uint64_t kLargest = 1'000'000'000'000ULL;

// Digits with at most one point, and at least one digit.
bool IsDecimalText(std::string_view text) {
    // Without a point, substr up to npos takes the whole text. A second point would land in the
    // fraction and fail the digit test.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto isDigits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // isDigits accepts an empty part, so "5." and ".5" pass; the first condition is what refuses
    // "." and the empty text.
    return !(whole.empty() && fraction.empty()) && isDigits(whole) && isDigits(fraction);
}

}  // namespace

std::string DecimalText(std::uint32_t raw, int decimals) {
    std::string digits = std::to_string(raw);
    if (decimals <= 0) return digits;
    const auto width = static_cast<std::size_t>(decimals) + 1;
    // Zeros in front guarantee a digit before the point: 5 with 2 decimals is padded to "005" and
    // becomes "0.05".
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    return digits;
}

std::variant<std::uint64_t, DecimalError> ParseDecimal(std::string_view text, int decimals) {
    // "-0" counts as negative too, while "-x" falls through to NotANumber.
    if (text.starts_with('-') && IsDecimalText(text.substr(1))) return DecimalError::Negative;
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (!IsDecimalText(text)) return DecimalError::NotANumber;

    // Trailing zeros add no precision, so "12.500" is accepted with 2 decimals, while "12.345" is
    // refused rather than rounded.
    std::string_view significant = fraction;
    while (!significant.empty() && significant.back() == '0') significant.remove_suffix(1);
    if (significant.size() > static_cast<std::size_t>(std::max(decimals, 0))) {
        return DecimalError::TooManyDecimals;
    }
    std::uint64_t raw = 0;
    for (char c : whole) {
        raw = raw * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so raw is at most kLargest before the next multiplication and
        // cannot wrap.
        if (raw > kLargest) return DecimalError::TooLarge;
    }
    // Places the text leaves out count as 0: "12.5" with 2 decimals goes from 12 to 125 to 1250.
    for (int i = 0; i < decimals; ++i) {
        const auto index = static_cast<std::size_t>(i);
        raw =
            raw * 10 +
            (index < significant.size() ? static_cast<std::uint64_t>(significant[index] - '0') : 0);
        if (raw > kLargest) return DecimalError::TooLarge;
    }
    return raw;
}

}  // namespace pelmora::ctl
