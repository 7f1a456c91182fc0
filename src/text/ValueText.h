#pragma once

// Conversions between numbers and GBK texts, with the console's exact parsing and rounding.

#include <cstdint>
#include <vector>

#include "text/GbkText.h"

namespace pelmora {

GbkText ToDecimalText(std::int32_t value);
std::int32_t ParseInteger(const GbkText& text);
double ParseNumber(const GbkText& text);
GbkText FixedText(double value, std::int32_t decimals);
std::vector<GbkText> SplitText(const GbkText& text, const GbkText& separator);
GbkText LeftBytes(const GbkText& text, std::int32_t n);
GbkText ReplaceFirst(const GbkText& text, const GbkText& find, const GbkText& replacement);
bool TextEquals(const GbkText& a, const GbkText& b);

}  // namespace pelmora
