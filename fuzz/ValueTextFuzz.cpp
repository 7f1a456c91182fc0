// The value texts: any bytes in, no crash, and the properties the console relies on hold.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>

#include "FuzzCheck.h"
#include "text/ValueText.h"

namespace {

using pelmora::GbkText;

GbkText Joined(const std::vector<GbkText>& items, const GbkText& separator) {
    GbkText text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

void DecimalTexts(std::int32_t value, const GbkText& text) {
    const GbkText decimal = pelmora::ToDecimalText(value);
    FUZZ_CHECK(pelmora::ParseInteger(decimal) == value);
    FUZZ_CHECK(pelmora::ParseNumber(decimal) == static_cast<double>(value));
    pelmora::ParseInteger(text);
    pelmora::ParseNumber(text);
}

// The console shows 0 to 3 decimals of values far below 1e9, well inside the 13 significant
// digits of a fixed text; there a fixed text has exactly its decimals and reads back within
// one unit of its last place.
void FixedTexts(double value, std::int32_t decimals) {
    const GbkText text = pelmora::FixedText(value, decimals);
    if (!std::isfinite(value) || std::fabs(value) >= 1e9 || decimals < 0 || decimals > 3) return;
    const std::size_t point = text.find('.');
    if (decimals > 0) {
        FUZZ_CHECK(point != GbkText::npos);
        FUZZ_CHECK(text.size() - point - 1 == static_cast<std::size_t>(decimals));
    }
    const double unit = std::pow(10.0, -decimals);
    FUZZ_CHECK(std::fabs(pelmora::ParseNumber(text) - value) <= unit);
}

void Cuts(const GbkText& text, const GbkText& other, std::int32_t n) {
    const std::vector<GbkText> items = pelmora::SplitText(text, other);
    if (!other.empty()) {
        const GbkText joined = Joined(items, other);
        FUZZ_CHECK(joined == text || joined + other == text);
    }
    const GbkText left = pelmora::LeftBytes(text, n);
    const std::size_t expected = n <= 0 ? 0 : std::min<std::size_t>(text.size(), n);
    FUZZ_CHECK(left.size() == expected && text.compare(0, left.size(), left) == 0);
    const GbkText replaced = pelmora::ReplaceFirst(text, other, left);
    if (replaced != text) {
        FUZZ_CHECK(text.find(other) != GbkText::npos);
        FUZZ_CHECK(replaced.size() == text.size() - other.size() + left.size());
    }
    if (other.empty() || text.find(other) == GbkText::npos) FUZZ_CHECK(replaced == text);
    FUZZ_CHECK(pelmora::TextEquals(text, other) == (text == other));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto value = input.ConsumeIntegral<std::int32_t>();
    const auto n = input.ConsumeIntegral<std::int32_t>();
    // A huge decimal count only makes a huge text, as asked; the console's are 0 to 3.
    const auto decimals = input.ConsumeIntegralInRange<std::int32_t>(-12, 12);
    const double number = input.ConsumeFloatingPoint<double>();
    const GbkText other = input.ConsumeRandomLengthString(16);
    const GbkText text = input.ConsumeRemainingBytesAsString();
    DecimalTexts(value, text);
    FixedTexts(number, decimals);
    FixedTexts(pelmora::ParseNumber(text), decimals);
    Cuts(text, other, n);
    return 0;
}
