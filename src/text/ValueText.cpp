/*
 * Parses, formats and cuts up texts held as GBK bytes. Parsing first folds full-width forms to
 * ASCII and then reads the longest number at the start, so trailing text is ignored and a text
 * without a number gives 0. Formatting rounds in decimal with a small bias, prints up to 13
 * significant digits and pads with zeros. Searching steps by whole characters, because the second
 * byte of a GBK character can equal an ASCII byte. Neither parsing nor formatting depends on the
 * process locale.
 */
#include "text/ValueText.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pelmora {
namespace {

bool IsLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Bytes of the character that starts at `pos`: a lead byte takes its follower with it.
std::size_t CharWidth(const GbkText& text, std::size_t pos) {
    // A lead byte at the very end also counts as 2, so a position advanced by this can pass the
    // end of the text; loops must compare with < or <=, not !=.
    return IsLeadByte(text[pos]) ? 2 : 1;
}

bool StartsAt(const GbkText& text, std::size_t pos, const GbkText& find) {
    return text.compare(pos, find.size(), find) == 0;
}

// Operators type digits, points and spaces in their full-width forms as often as not.
char FoldedByte(unsigned char lead, unsigned char trail) {
    // In this row the second byte is the ASCII code plus 0x80: A3 B1 gives 0x31, the digit 1.
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) return static_cast<char>(trail - 0x80);
    if (lead == 0xA1 && trail == 0xA1) return ' ';
    if (lead == 0xA1 && trail == 0xAB) return '~';
    if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) return '*';
    // Zero can mean "no ASCII form", since none of the results above is zero.
    return '\0';
}

GbkText FoldFullWidth(const GbkText& text) {
    GbkText out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); i += CharWidth(text, i)) {
        if (!IsLeadByte(text[i])) {
            // ASCII bytes are copied, pairs without an ASCII form are kept whole, and a lead byte
            // without a follower is dropped.
            out += text[i];
        } else if (i + 1 < text.size()) {
            char folded = FoldedByte(static_cast<unsigned char>(text[i]),
                                     static_cast<unsigned char>(text[i + 1]));
            if (folded != '\0') {
                out += folded;
            } else {
                out.append(text, i, 2);
            }
        }
    }
    return out;
}

std::size_t SkipBlanks(const GbkText& text) {
    std::size_t pos = text.find_first_not_of(" \t\n\v\f\r");
    return pos == GbkText::npos ? text.size() : pos;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipDigits(const GbkText& text, std::size_t pos) {
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    return pos;
}

bool IsSign(const GbkText& text, std::size_t pos) {
    // Tests the bound itself, so callers may pass a position at the end of the text.
    return pos < text.size() && (text[pos] == '+' || text[pos] == '-');
}

bool IsExponentLetter(char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

// The longest decimal number at the start of `text` (after the blanks), with d/D exponents
// rewritten as e; empty when there is none.
GbkText NumberPrefix(const GbkText& text) {
    // "12.5d+3V" gives "12.5e+3". "5." and ".5" both count as numbers, a lone "." does not.
    std::size_t begin = SkipBlanks(text);
    std::size_t pos = begin;
    if (IsSign(text, pos)) ++pos;
    std::size_t intEnd = SkipDigits(text, pos);
    std::size_t end = intEnd;
    bool hasDigits = intEnd > pos;
    if (end < text.size() && text[end] == '.') {
        std::size_t fracEnd = SkipDigits(text, end + 1);
        hasDigits = hasDigits || fracEnd > end + 1;
        end = fracEnd;
    }
    if (!hasDigits) return {};
    GbkText number = text.substr(begin, end - begin);
    if (end < text.size() && IsExponentLetter(text[end])) {
        std::size_t expDigits = end + 1 + (IsSign(text, end + 1) ? 1 : 0);
        std::size_t expEnd = SkipDigits(text, expDigits);
        // An exponent letter without digits is not part of the number: "5e" gives "5".
        if (expEnd > expDigits) {
            number += 'e';
            number.append(text, end + 1, expEnd - end - 1);
        }
    }
    return number;
}

// Parsing must not follow the process locale, which the toolkit sets from the environment.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

double RoundedMagnitude(double magnitude, std::int32_t decimals) {
    // The cast comes before fabs() because the smallest int32 has no positive counterpart.
    double scale = std::pow(10.0, std::fabs(static_cast<double>(decimals)));
    double s = decimals > 0 ? magnitude * scale : decimals < 0 ? magnitude / scale : magnitude;
    // The bias lifts halves that binary storage leaves just short: 1.005 to 2 decimals scales to
    // 100.49999999999999, passes 100.5 with the bias and gives 1.01. Negative decimals round
    // before the point: 1250 with -2 becomes 12.5, then 13, then 1300.
    double sum = s + 0.000000000001;
    double whole = 0.0;
    double fraction = std::modf(sum, &whole);
    if (fraction >= 0.5) whole += 1.0;
    return decimals > 0 ? whole / scale : decimals < 0 ? whole * scale : whole;
}

double RoundedValue(double value, std::int32_t decimals) {
    if (value == 0.0) return 0.0;
    double rounded = RoundedMagnitude(std::fabs(value), decimals);
    // Keeps a minus sign off zero: -0.004 to 2 decimals is printed as "0.00", not "-0.00".
    if (rounded == 0.0) return 0.0;
    return value < 0 ? -rounded : rounded;
}

// "%.13g" without the locale's decimal point.
GbkText GeneralText(double value) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return GbkText(buffer, result.ptr);
}

void PadDecimals(GbkText& text, std::int32_t decimals) {
    std::size_t point = text.find('.');
    // "5" with 2 decimals becomes "5." and then "5.00". Digits are only added, so the caller
    // rounds first; `decimals` must be positive, as the cast below would turn a negative into a
    // huge count.
    if (point == GbkText::npos) {
        text += '.';
        point = text.size() - 1;
    }
    std::size_t have = text.size() - point - 1;
    std::size_t want = static_cast<std::size_t>(decimals);
    if (have < want) text.append(want - have, '0');
}

}  // namespace

GbkText ToDecimalText(std::int32_t value) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars() writes no terminating zero, so the end comes from result.ptr. The longest value,
    // -2147483648, takes 11 bytes.
    return GbkText(buffer, result.ptr);
}

std::int32_t ParseInteger(const GbkText& text) {
    GbkText folded = FoldFullWidth(text);
    std::size_t pos = SkipBlanks(folded);
    bool negative = false;
    if (IsSign(folded, pos)) {
        negative = folded[pos] == '-';
        ++pos;
    }
    // Unsigned, so that too many digits wrap modulo 2^32 instead of overflowing a signed type:
    // "4294967297" gives 1.
    std::uint32_t value = 0;
    for (; pos < folded.size() && IsDigit(folded[pos]); ++pos) {
        value = value * 10U + static_cast<std::uint32_t>(folded[pos] - '0');
    }
    if (negative) value = 0U - value;
    return static_cast<std::int32_t>(value);
}

double ParseNumber(const GbkText& text) {
    // Cutting the number out first keeps strtod_l() from accepting hexadecimal, "inf" or "nan":
    // "0x10" gives 0.
    GbkText number = NumberPrefix(FoldFullWidth(text));
    if (number.empty()) return 0.0;
    return strtod_l(number.c_str(), nullptr, CLocale());
}

GbkText FixedText(double value, std::int32_t decimals) {
    GbkText text = GeneralText(RoundedValue(value, decimals));
    if (decimals > 0) PadDecimals(text, decimals);
    return text;
}

std::vector<GbkText> SplitText(const GbkText& text, const GbkText& separator) {
    if (text.empty()) return {};
    if (separator.empty()) return {text};
    std::vector<GbkText> items;
    std::size_t itemStart = 0;
    std::size_t pos = 0;
    // With "," as separator, "a,,b," gives "a", "" and "b": an empty item in the middle is kept,
    // one at the end is not.
    while (pos + separator.size() <= text.size()) {
        if (StartsAt(text, pos, separator)) {
            items.push_back(text.substr(itemStart, pos - itemStart));
            pos += separator.size();
            itemStart = pos;
        } else {
            pos += CharWidth(text, pos);
        }
    }
    if (itemStart < text.size()) items.push_back(text.substr(itemStart));
    return items;
}

GbkText LeftBytes(const GbkText& text, std::int32_t n) {
    if (n <= 0) return {};
    // Counts bytes, so an odd n can end on the first half of a two-byte character.
    return text.substr(0, std::min(text.size(), static_cast<std::size_t>(n)));
}

GbkText ReplaceFirst(const GbkText& text, const GbkText& find, const GbkText& replacement) {
    // An empty `find` would match at position 0 and put the replacement in front, so the text is
    // returned as it is.
    if (text.empty() || find.empty()) return text;
    for (std::size_t pos = 0; pos + find.size() <= text.size(); pos += CharWidth(text, pos)) {
        if (StartsAt(text, pos, find)) {
            return text.substr(0, pos) + replacement + text.substr(pos + find.size());
        }
    }
    return text;
}

bool TextEquals(const GbkText& a, const GbkText& b) {
    // Compares bytes without folding, so a full-width digit differs from its ASCII form.
    return a == b;
}

}  // namespace pelmora
