/*
 * Gives error codes their text, reply line and status bit, and holds a client's pending errors in
 * a bounded queue. Pop on an empty queue yields a default error, which ScpiErrorLine prints like
 * any other, so reading the queue needs no special case.
 */
#include "scpi/ScpiError.h"

#include <algorithm>

namespace pelmora::ctl {

namespace {

// An error's text, its detail included, fits in the standard's 255 characters.
constexpr std::size_t kMaxErrorText = 255;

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
    // Reached only by a value that is none of the enumerators.
    return "Command error";
}

std::string ScpiErrorLine(const ScpiError& error) {
    std::string text(ScpiErrorText(error.code));
    if (!error.detail.empty()) text += ";" + error.detail;
    // The cut comes before the number and the outer quotes are added, so it limits the text alone
    // and the closing quote is never lost.
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    // A double quote would end the string early; the standard doubles it, we need none.
    std::replace(text.begin(), text.end(), '"', '\'');
    return std::to_string(static_cast<int>(error.code)) + ",\"" + text + "\"";
}

// The class follows from the hundreds: -113 sets the command error bit, -222 the execution error
// bit, -350 the device error bit. None sets no bit.
unsigned EventBitOf(ScpiErrorCode code) {
    const int n = static_cast<int>(code);
    if (n <= -100 && n > -200) return kCommandError;
    if (n <= -200 && n > -300) return kExecutionError;
    if (n <= -300 && n > -400) return kDeviceError;
    if (n <= -400 && n > -500) return kQueryError;
    return 0;
}

void ErrorQueue::Push(ScpiError error) {
    if (errors.size() >= kCapacity) {
        // With 16 errors waiting, a 17th overwrites the 16th with the overflow entry and is itself
        // dropped. Further ones rewrite the same entry until a Pop makes room.
        errors.back() = {ScpiErrorCode::QueueOverflow, ""};
        return;
    }
    errors.push_back(std::move(error));
}

ScpiError ErrorQueue::Pop() {
    if (errors.empty()) return {};
    // Moved out first, because pop_front destroys the element.
    ScpiError front = std::move(errors.front());
    errors.pop_front();
    return front;
}

}  // namespace pelmora::ctl
