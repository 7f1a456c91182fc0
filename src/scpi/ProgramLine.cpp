/*
 * Cuts a client's line into units and each unit into header and parameters. SplitProgramLine goes
 * through them in order, because the header path of one unit carries over to the next. A malformed
 * unit stays in the result, marked as such, so that its place among the others is kept.
 */
#include "scpi/ProgramLine.h"

#include <cctype>

namespace pelmora::ctl {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool IsHeaderChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '*' || c == '?' ||
           c == '_';
}

// A carriage return at either end of a unit is trimmed before this check; one in the middle makes
// the unit malformed.
bool IsPrintable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7F) || c == '\t';
}

// Splits at separator outside quoted strings; false when a quote is left open.
bool SplitOutsideQuotes(std::string_view text, char separator, std::vector<std::string_view>& parts) {
    // Holds the quote character that is open, so the other kind inside it is plain text.
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is added even when empty. For "1," this gives an empty second parameter,
    // which UnitOf marks as malformed.
    parts.push_back(text.substr(start));
    return quote == 0;
}

bool WellFormedHeader(std::string_view header) {
    if (header.empty()) return false;
    for (const char c : header) {
        if (!IsHeaderChar(c)) return false;
    }
    const char first = header.front();
    if (first == '*') return header.size() > 1;
    return first == ':' || std::isalpha(static_cast<unsigned char>(first));
}

ProgramUnit UnitOf(std::string_view text) {
    ProgramUnit unit;
    std::size_t end = 0;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    unit.header = std::string(text.substr(0, end));
    unit.wellFormed = WellFormedHeader(unit.header);
    for (const char c : text) {
        if (!IsPrintable(c)) unit.wellFormed = false;
    }
    const std::string_view rest = Trimmed(text.substr(end));
    if (rest.empty()) return unit;
    std::vector<std::string_view> parameters;
    // The result can be ignored: an open quote also hides every later ';', so it sits in the last
    // unit, which SplitProgramLine marks.
    SplitOutsideQuotes(rest, ',', parameters);
    for (const auto p : parameters) {
        unit.parameters.emplace_back(Trimmed(p));
        if (unit.parameters.back().empty()) unit.wellFormed = false;
    }
    return unit;
}

// "MEAS:VOLT?" leaves the path "MEAS:"; a common command or a header of one node none.
std::string PathOf(const std::string& header) {
    if (header.starts_with('*')) return "";
    const auto colon = header.rfind(':');
    if (colon == std::string::npos || colon == 0) return "";
    return header.substr(0, colon + 1);
}

}  // namespace

std::vector<ProgramUnit> SplitProgramLine(std::string_view line) {
    std::vector<std::string_view> texts;
    const bool closed = SplitOutsideQuotes(line, ';', texts);
    std::vector<ProgramUnit> units;
    std::string path;
    for (const auto text : texts) {
        const std::string_view trimmed = Trimmed(text);
        if (trimmed.empty()) continue;
        ProgramUnit unit = UnitOf(trimmed);
        if (!unit.wellFormed) {
            units.push_back(std::move(unit));
            // After a malformed unit the next one starts without a path, rather than continuing a
            // header that was not understood.
            path.clear();
            continue;
        }
        const bool fromRoot = unit.header.starts_with(':') || unit.header.starts_with('*');
        if (!fromRoot && !path.empty()) unit.continued = path + unit.header;
        // A common command leaves the path alone: in "MEAS:VOLT?;*OPC?;CURR?" the last unit still
        // continues as "MEAS:CURR?".
        if (!unit.header.starts_with('*')) {
            // The path comes from the continued header where there is one, so a third unit, as in
            // "MEAS:VOLT?;CURR?;POW?", still gets "MEAS:".
            path = PathOf(unit.continued.empty() ? unit.header : unit.continued);
        }
        units.push_back(std::move(unit));
    }
    if (!closed && !units.empty()) units.back().wellFormed = false;
    return units;
}

}  // namespace pelmora::ctl
