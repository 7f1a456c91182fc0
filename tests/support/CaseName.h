#pragma once

// Names for the cases of a parameterised suite that stay the same from run to run and can be
// filtered: the case's number, then its text with everything but letters and digits as "_".

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace pelmora::test {

inline std::string CaseName(std::size_t index, std::string_view text) {
    std::string name = "Case" + std::to_string(index);
    if (!text.empty()) name += '_';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        name += u < 0x80 && std::isalnum(u) ? c : '_';
    }
    return name;
}

}  // namespace pelmora::test
