#pragma once

// JSON texts written by hand, so that numbers keep the register's decimals ("12.50").

#include <string>
#include <string_view>

namespace pelmora::ctl {

// The text quoted, with quotes, backslashes and control characters escaped; UTF-8 passes.
std::string JsonString(std::string_view text);

}  // namespace pelmora::ctl
