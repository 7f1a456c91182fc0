#pragma once

// The errors an instrument reports through SYSTem:ERRor?, with their standard numbers and
// texts, and the queue each client reads them from.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace pelmora::ctl {

enum class ScpiErrorCode : int {
    None = 0,
    Command = -100,
    Syntax = -102,
    DataType = -104,
    ParameterNotAllowed = -108,
    MissingParameter = -109,
    UndefinedHeader = -113,
    InvalidSuffix = -131,
    DataOutOfRange = -222,
    IllegalParameterValue = -224,
    DataStale = -230,
    DeviceSpecific = -300,
    QueueOverflow = -350,
    InputBufferOverrun = -363,
};

// "Undefined header"
std::string_view ScpiErrorText(ScpiErrorCode code);

struct ScpiError {
    ScpiErrorCode code = ScpiErrorCode::None;
    std::string detail;  // after the standard text, behind a ';'; may be empty
};

// -113,"Undefined header" or -300,"Device-specific error;unit 1 did not answer ..."
std::string ScpiErrorLine(const ScpiError& error);

// The bits of the standard event status register an error class sets.
inline constexpr unsigned kOperationComplete = 1u << 0;
inline constexpr unsigned kQueryError = 1u << 2;
inline constexpr unsigned kDeviceError = 1u << 3;
inline constexpr unsigned kExecutionError = 1u << 4;
inline constexpr unsigned kCommandError = 1u << 5;
unsigned EventBitOf(ScpiErrorCode code);

// Oldest first; a full queue keeps its oldest and ends in -350, as the standard asks.
class ErrorQueue {
  public:
    static constexpr std::size_t kCapacity = 16;

    void Push(ScpiError error);
    ScpiError Pop();  // 0,"No error" when empty
    bool Empty() const { return errors.empty(); }
    std::size_t Size() const { return errors.size(); }
    void Clear() { errors.clear(); }

  private:
    std::deque<ScpiError> errors;
};

}  // namespace pelmora::ctl
