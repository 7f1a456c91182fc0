/*
 * Turns the comma-separated value of --unit into unit addresses, kept in the order given. The list
 * is cut at each comma, every piece is checked as it is met, and the first bad one ends the parse
 * by exception, so a caller never gets part of a list.
 */
#include "ctl/UnitList.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "master/ExitStatus.h"
#include "ctl/OptionValues.h"

namespace pelmora::ctl {

namespace {

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "--unit: '" + std::string(text) + "' " + why);
}

// The whole entry must be digits: from_chars takes no leading space or plus, and "5x" stops short
// of the end.
int Unit(std::string_view list, std::string_view entry) {
    int unit = 0;
    const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), unit);
    if (entry.empty() || ec != std::errc() || end != entry.data() + entry.size() ||
        unit < kFirstUnit || unit > kLastUnit) {
        Refuse(list, "has '" + std::string(entry) + "', not a whole number from " +
                         std::to_string(kFirstUnit) + " to " + std::to_string(kLastUnit));
    }
    return unit;
}

}  // namespace

std::vector<int> ParseUnitList(std::string_view text) {
    std::vector<int> units;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // After the last comma, npos - start is still past the end, and substr clamps it. "1,,5"
        // yields an empty entry, which is refused.
        const int unit = Unit(text, text.substr(start, comma - start));
        if (std::find(units.begin(), units.end(), unit) != units.end()) {
            Refuse(text, "names unit " + std::to_string(unit) + " twice");
        }
        units.push_back(unit);
        if (comma == std::string_view::npos) return units;
        start = comma + 1;
    }
}

std::vector<int> UnitsFrom(const Arguments& args) {
    const auto text = args.Value("--unit");
    return text ? ParseUnitList(*text) : std::vector<int>{kFirstUnit};
}

}  // namespace pelmora::ctl
