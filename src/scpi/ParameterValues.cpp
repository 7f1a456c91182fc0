/*
 * Turns parameter text into exact integers by keeping a number as decimal digits and a power of
 * ten. LeadingNumber splits the text, StepsOf adds the powers of the suffix and of the register
 * step to the exponent, and WholeSteps multiplies out or refuses. Whole numbers and booleans go
 * through RoundedMagnitude instead. Nothing is queued here: failures go back to the caller as a
 * code or an empty optional.
 */
#include "scpi/ParameterValues.h"

#include <cctype>
#include <limits>
#include <string>

#include "scpi/HeaderPattern.h"

namespace pelmora::ctl {

const UnitSuffix kAmpereSuffixes[3] = {{"A", 0}, {"MA", -3}, {"UA", -6}};
const UnitSuffix kVoltSuffixes[3] = {{"V", 0}, {"MV", -3}, {"KV", 3}};
const UnitSuffix kWattSuffixes[3] = {{"W", 0}, {"MW", -3}, {"KW", 3}};
const UnitSuffix kOhmSuffixes[3] = {{"OHM", 0}, {"KOHM", 3}, {"MOHM", 6}};

namespace {

bool IsDigit(char c) {
    // The cast matters: a char beyond ASCII may be negative, which isdigit must not be given.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// digits × 10^exponent, the sign apart.
struct Decimal {
    bool negative = false;
    // As written but without the point, outer zeros included: "02.50" is 0250 with exponent -2.
    std::string digits;
    long exponent = 0;
};

// The number at the start of text and where it ends; nullopt when there is none.
std::optional<Decimal> LeadingNumber(std::string_view text, std::size_t& end) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        d.digits += text[i];
        anyDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            d.digits += text[i];
            --d.exponent;
            anyDigit = true;
        }
    }
    // "5." and ".5" are numbers; a lone sign or point is not.
    if (!anyDigit) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        long exponent = 0;
        bool exponentDigit = false;
        for (; j < text.size() && IsDigit(text[j]); ++j) {
            // Stops growing at six digits, so a long exponent cannot overflow; its remaining
            // digits are still consumed.
            if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
            exponentDigit = true;
        }
        // "2E" is no exponent; "2EV" cannot be told from a suffix, and none of ours starts so.
        if (exponentDigit) {
            d.exponent += negativeExponent ? -exponent : exponent;
            i = j;
        }
    }
    end = i;
    return d;
}

std::optional<int> SuffixPower(std::string_view suffix, UnitSuffixes units) {
    // No suffix means the base unit.
    if (suffix.empty()) return 0;
    for (const UnitSuffix& u : units) {
        if (MnemonicMatches(u.text, suffix)) return u.powerOfTen;
    }
    return std::nullopt;
}

std::variant<std::uint64_t, ScpiErrorCode> WholeSteps(const Decimal& d) {
    std::string digits = d.digits;
    long exponent = d.exponent;
    // Trailing zeros are given up only while the exponent is negative. With two decimals "2.500"
    // arrives as 2500 with exponent -1 and becomes 250, while "2.505" keeps its 5 and is refused
    // below.
    while (exponent < 0) {
        if (digits.empty() || digits.back() != '0') break;
        digits.pop_back();
        ++exponent;
    }
    // Zero is settled before sign and exponent are judged, so "-0" is accepted; an empty digit
    // string counts as zero too.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero) return std::uint64_t{0};
    if (d.negative || exponent < 0) return ScpiErrorCode::DataOutOfRange;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently.
        if (value > (kMax - digit) / 10) return ScpiErrorCode::DataOutOfRange;
        value = value * 10 + digit;
    }
    // The value is at least 1 here, so the overflow check ends the loop within twenty rounds,
    // however large the exponent.
    for (long e = 0; e < exponent; ++e) {
        if (value > kMax / 10) return ScpiErrorCode::DataOutOfRange;
        value *= 10;
    }
    return value;
}

// The whole number nearest to d, halves away from zero, as IEEE 488.2 rounds an NRf where
// an integer is wanted; nullopt beyond 64 bits.
std::optional<std::uint64_t> RoundedMagnitude(Decimal d) {
    bool roundUp = false;
    while (d.exponent < 0 && !d.digits.empty()) {
        roundUp = d.digits.back() >= '5';
        d.digits.pop_back();
        ++d.exponent;
    }
    if (d.exponent < 0) d.exponent = 0;
    // WholeSteps refuses negative numbers, so the sign is dropped and left to the callers.
    d.negative = false;
    const auto whole = WholeSteps(d);
    if (!std::holds_alternative<std::uint64_t>(whole)) return std::nullopt;
    const std::uint64_t value = std::get<std::uint64_t>(whole);
    if (!roundUp) return value;
    // Adding one to the largest value would wrap to 0.
    if (value == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return value + 1;
}

// A number and nothing after it.
std::optional<Decimal> NumberOnly(std::string_view text) {
    std::size_t end = 0;
    auto number = LeadingNumber(text, end);
    if (!number || end != text.size()) return std::nullopt;
    return number;
}

}  // namespace

std::variant<std::uint64_t, ScpiErrorCode> RoundedWhole(std::string_view text) {
    const auto number = NumberOnly(text);
    if (!number) return ScpiErrorCode::DataType;
    const auto magnitude = RoundedMagnitude(*number);
    if (!magnitude) return ScpiErrorCode::DataOutOfRange;
    // Judged after rounding: "-0.4" is 0 and accepted, "-0.5" is refused.
    if (number->negative && *magnitude != 0) return ScpiErrorCode::DataOutOfRange;
    return *magnitude;
}

std::variant<std::uint64_t, ScpiErrorCode> StepsOf(std::string_view text, UnitSuffixes units,
                                                    int decimals) {
    std::size_t end = 0;
    auto number = LeadingNumber(text, end);
    if (!number) return ScpiErrorCode::DataType;
    std::string_view suffix = text.substr(end);
    while (!suffix.empty() && (suffix.front() == ' ' || suffix.front() == '\t')) {
        suffix.remove_prefix(1);
    }
    for (const char c : suffix) {
        // Anything but letters means a malformed number, as in "2.5.1"; letters that name no unit
        // of this quantity are an InvalidSuffix.
        if (!std::isalpha(static_cast<unsigned char>(c))) return ScpiErrorCode::DataType;
    }
    const auto power = SuffixPower(suffix, units);
    if (!power) return ScpiErrorCode::InvalidSuffix;
    // "2500mA" with two decimals: 0 - 3 + 2 gives exponent -1, and WholeSteps makes 250 of it.
    number->exponent += *power + decimals;
    return WholeSteps(*number);
}

std::optional<Bound> BoundNamed(std::string_view text) {
    if (MnemonicMatches("MINimum", text)) return Bound::Minimum;
    if (MnemonicMatches("MAXimum", text)) return Bound::Maximum;
    if (MnemonicMatches("DEFault", text)) return Bound::Default;
    return std::nullopt;
}

std::optional<bool> BooleanOf(std::string_view text) {
    if (MnemonicMatches("ON", text)) return true;
    if (MnemonicMatches("OFF", text)) return false;
    const auto number = NumberOnly(text);
    if (!number) return std::nullopt;
    const auto magnitude = RoundedMagnitude(*number);
    // No magnitude means too large for 64 bits, which is surely not 0 and so ON. The sign is
    // ignored: "-1" is ON.
    return !magnitude || *magnitude != 0;
}

}  // namespace pelmora::ctl
