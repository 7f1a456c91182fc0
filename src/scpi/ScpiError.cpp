/*
 * Puts the errors a client reads back into words, sorts them into event status classes and holds
 * them in a bounded queue. A ScpiError waits in an ErrorQueue as code and detail; ScpiErrorLine
 * gives it its wire form, with the fixed text from ScpiErrorText and the detail passed through
 * AsciiOnly. EventBitOf works from the number alone.
 */
#include "scpi/ScpiError.h"

#include <algorithm>
#include <iterator>

namespace pelmora::ctl {

namespace {

// An error's text, its detail included, fits in the standard's 255 characters.
constexpr std::size_t kMaxErrorText = 255;

// A response is 7-bit ASCII (IEEE 488.2): the unit signs of the load's words become letters,
// any other character outside ASCII a '?'.
std::string AsciiOnly(std::string_view text) {
    struct Spelled {
        std::string_view utf8;
        std::string_view ascii;
    };
    // The two ohm entries are different characters that look alike, two bytes long in UTF-8 and
    // three.
    constexpr Spelled kSpelled[] = {{"\u03A9", "OHM"}, {"\u2126", "OHM"}, {"\u00B0", "deg"}};
    std::string ascii;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ascii += text[i++];
            continue;
        }
        const auto spelled = std::find_if(std::begin(kSpelled), std::end(kSpelled), [&](const Spelled& s) {
            return text.substr(i).starts_with(s.utf8);
        });
        if (spelled != std::end(kSpelled)) {
            ascii += spelled->ascii;
            i += spelled->utf8.size();
            continue;
        }
        ascii += '?';
        // The continuation bytes of the same character go with it.
        for (++i; i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++i) {
        }
    }
    return ascii;
}

}  // namespace

std::string_view ScpiErrorText(ScpiErrorCode code) {
    switch (code) {
        case ScpiErrorCode::None:
            return "No error";
        case ScpiErrorCode::Command:
            return "Command error";
        case ScpiErrorCode::Syntax:
            return "Syntax error";
        case ScpiErrorCode::DataType:
            return "Data type error";
        case ScpiErrorCode::ParameterNotAllowed:
            return "Parameter not allowed";
        case ScpiErrorCode::MissingParameter:
            return "Missing parameter";
        case ScpiErrorCode::UndefinedHeader:
            return "Undefined header";
        case ScpiErrorCode::InvalidSuffix:
            return "Invalid suffix";
        case ScpiErrorCode::DataOutOfRange:
            return "Data out of range";
        case ScpiErrorCode::IllegalParameterValue:
            return "Illegal parameter value";
        case ScpiErrorCode::DataStale:
            return "Data corrupt or stale";
        case ScpiErrorCode::DeviceSpecific:
            return "Device-specific error";
        case ScpiErrorCode::QueueOverflow:
            return "Queue overflow";
        case ScpiErrorCode::InputBufferOverrun:
            return "Input buffer overrun";
    }
    // Reached by a value that is no enumerator. Without a default case, a compiler can warn about
    // an enumerator that has no text.
    return "Command error";
}

std::string ScpiErrorLine(const ScpiError& error) {
    std::string text(ScpiErrorText(error.code));
    if (!error.detail.empty()) text += ";" + AsciiOnly(error.detail);
    // Cut after AsciiOnly, so no multi-byte character is split. The limit covers the text between
    // the quotes, not the number before it.
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    // A double quote would end the string early; the standard doubles it, we need none.
    std::replace(text.begin(), text.end(), '"', '\'');
    return std::to_string(static_cast<int>(error.code)) + ",\"" + text + "\"";
}

unsigned EventBitOf(ScpiErrorCode code) {
    const int n = static_cast<int>(code);
    // The hundreds give the class: -113 is a command error, -222 an execution error, -350 a device
    // error. 0 sets no bit.
    if (n <= -100 && n > -200) return kCommandError;
    if (n <= -200 && n > -300) return kExecutionError;
    if (n <= -300 && n > -400) return kDeviceError;
    if (n <= -400 && n > -500) return kQueryError;
    return 0;
}

void ErrorQueue::Push(ScpiError error) {
    if (errors.size() >= kCapacity) {
        // The 17th error replaces the 16th with -350, so both are lost; further ones rewrite that
        // same entry until a Pop makes room.
        errors.back() = {ScpiErrorCode::QueueOverflow, ""};
        return;
    }
    errors.push_back(std::move(error));
}

ScpiError ErrorQueue::Pop() {
    if (errors.empty()) return {};
    ScpiError front = std::move(errors.front());
    errors.pop_front();
    return front;
}

}  // namespace pelmora::ctl
