/*
 * Builds JSON by joining strings; objects and arrays insert their values unchanged, so a caller
 * must pass text through JsonString first.
 */
#include "records/JsonText.h"

#include <cstdio>

namespace pelmora::ctl {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

std::string JsonObjectText(JsonFields fields) {
    std::string json = "{";
    for (const auto& [key, value] : fields) {
        // A length above 1 means an entry follows the opening brace already, so a comma is due.
        if (json.size() > 1) json += ",";
        json += JsonString(key);
        json += ":";
        json += value;
    }
    return json + "}";
}

std::string JsonArrayText(const std::vector<std::string>& items) {
    std::string json = "[";
    for (const std::string& item : items) {
        if (json.size() > 1) json += ",";
        json += item;
    }
    return json + "]";
}

}  // namespace pelmora::ctl
