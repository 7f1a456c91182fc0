#pragma once

// JSON texts written by hand, so that numbers keep the register's decimals ("12.50").

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora::ctl {

// The text quoted, with quotes, backslashes and control characters escaped; UTF-8 passes.
std::string JsonString(std::string_view text);

// {"key":value,...} and [item,...] of values that are JSON texts already.
using JsonFields = std::initializer_list<std::pair<const char*, std::string>>;
std::string JsonObjectText(JsonFields fields);
std::string JsonArrayText(const std::vector<std::string>& items);

}  // namespace pelmora::ctl
