/*
 * Renders a reading as an aligned table, a JSON object or CSV fields. All three loop over the
 * columns from ReadingColumns and differ in how they show an absent value: "-" in the table, null
 * in JSON, an empty field in CSV. The table omits the unit address, JSON includes it, and CSV
 * leaves the choice to the caller, who must pass the same unitColumn for header and rows.
 */
#include "records/ReadingFormats.h"

#include <algorithm>

#include "records/JsonText.h"
#include "records/ReadingColumns.h"

namespace pelmora::ctl {

namespace {

constexpr std::string_view kNotRead = "-";

// Labels are ASCII, so their bytes are their width on a terminal.
std::size_t LabelWidth(const std::vector<Cell>& cells) {
    std::size_t width = 0;
    for (const Cell& c : cells) width = std::max(width, c.label.size());
    return width;
}

}  // namespace

std::string ReadingTable(const Reading& reading) {
    const std::vector<Cell> cells = ReadingCells(reading);
    // Leaves two spaces after the longest label, so the subtraction below cannot wrap:
    // "temperature 1" has 13 characters, which makes the width 15.
    const std::size_t width = LabelWidth(cells) + 2;
    std::string out;
    for (const Cell& c : cells) {
        out += std::string(c.label) + std::string(width - c.label.size(), ' ');
        if (!c.text) {
            out += kNotRead;
        } else {
            out += *c.text;
            if (!c.unit.empty()) out += " " + c.unit;
        }
        out += '\n';
    }
    return out;
}

std::string ReadingJson(const Reading& reading) {
    std::string out = "{";
    bool first = true;
    for (const Cell& c : ReadingCells(reading, UnitColumn::Included)) {
        if (!first) out += ",";
        first = false;
        out += JsonString(c.key) + ":";
        if (!c.text) {
            out += "null";
        } else {
            // Numbers are copied as text, not parsed again, so trailing decimals such as "12.50"
            // survive.
            out += c.number ? *c.text : JsonString(*c.text);
        }
    }
    return out + "}";
}

std::vector<std::string> ReadingCsvHeader(UnitColumn unitColumn) {
    std::vector<std::string> header;
    for (std::string_view key : ReadingKeys(unitColumn)) header.emplace_back(key);
    return header;
}

std::vector<std::string> ReadingCsvFields(const Reading& reading, UnitColumn unitColumn) {
    std::vector<std::string> fields;
    for (const Cell& c : ReadingCells(reading, unitColumn)) fields.push_back(c.text.value_or(""));
    return fields;
}

}  // namespace pelmora::ctl
