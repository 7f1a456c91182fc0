#pragma once

// A text as the console works on it: bytes in code page 936 (GBK), where a Chinese
// character takes two bytes and the first of them is 0x80 or above.

#include <string>
#include <string_view>

namespace pelmora {

using GbkText = std::string;

// The console's fixed texts are written in the source as UTF-8; these convert them and any
// other text between UTF-8 and GBK. Characters GBK cannot hold are left out.
GbkText Gbk(std::string_view utf8);
std::string Utf8(std::string_view gbk);

}  // namespace pelmora
