#pragma once

// Text read from a file, made safe for a terminal: control characters (a terminal escape
// among them), C1 controls and bytes that are not UTF-8 are shown escaped, never sent raw.

#include <string>
#include <string_view>

namespace pelmora::ctl {

// "\x1B[2J" for ESC [ 2 J; "\u009B" for U+009B; a backslash doubled.
std::string PrintableText(std::string_view text);

}  // namespace pelmora::ctl
