/*
 * Copies text for display, replacing what a terminal could act on with visible escapes.
 * PrintableText walks the input from the front: ASCII is decided byte by byte, and for higher
 * bytes SequenceLength says how many belong together. Each pass removes at least one byte, so the
 * loop ends.
 */
#include "records/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace pelmora::ctl {

namespace {

std::string Escaped(const char* form, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none.
std::size_t SequenceLength(std::string_view text) {
    // Reads text[0] unchecked, so the caller must pass a non-empty text.
    const auto lead = static_cast<std::uint8_t>(text[0]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0                 ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        // Continuation bytes have the form 10xxxxxx. In C3 41 the second byte fails this, so the
        // result is 0.
        if ((static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80) return 0;
    }
    const auto second = static_cast<std::uint8_t>(text[1]);
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        const auto byte = static_cast<std::uint8_t>(text[0]);
        if (byte == '\\') {
            // Doubling keeps a backslash in the input distinct from one that starts an escape.
            shown += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += Escaped("\\x%02X", byte);
        } else if (byte < 0x80) {
            shown += text[0];
        } else if (const std::size_t length = SequenceLength(text); length == 0) {
            // Only this byte is escaped and the scan resumes at the next: C3 41 shows as \xC3A.
            shown += Escaped("\\x%02X", byte);
        } else {
            const auto second = static_cast<std::uint8_t>(text[1]);
            // U+0080 to U+009F are encoded as C2 80 to C2 9F, so the second byte equals the code
            // point.
            if (byte == 0xC2 && second < 0xA0) {
                shown += Escaped("\\u%04X", second);  // U+0080 to U+009F, the C1 controls
            } else {
                shown += text.substr(0, length);
            }
            text.remove_prefix(length);
            // The whole sequence is already removed; falling through would drop one byte of the
            // next character.
            continue;
        }
        text.remove_prefix(1);
    }
    return shown;
}

}  // namespace pelmora::ctl
