#pragma once

// RFC 4180 lines: fields quoted when they hold a comma, a quote or a line break, quotes
// doubled, CRLF at the end.

#include <string>
#include <string_view>
#include <vector>

namespace pelmora::ctl {

std::string CsvField(std::string_view text);
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace pelmora::ctl
