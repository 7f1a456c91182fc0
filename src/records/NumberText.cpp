/*
 * Formats doubles as fixed-point text and trims trailing zeros.
 */
#include "records/NumberText.h"

#include <cstdio>

namespace pelmora::ctl {

std::string FixedText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string LimitText(double value) {
    std::string text = FixedText(value, 2);
    // At most one zero goes: "11.00" becomes "11.0".
    if (text.back() == '0') text.pop_back();
    return text;
}

std::string ShortText(double value) {
    std::string text = FixedText(value, 6);
    // The point stops the trimming, so 60 goes from "60.000000" to "60." and then "60".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace pelmora::ctl
