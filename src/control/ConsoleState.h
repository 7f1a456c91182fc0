#pragma once

// The variables that live as long as the window. Every handler runs on the UI thread, one
// at a time, so nothing here needs a lock.

#include <cstdint>
#include <optional>
#include <string>

#include "control/LinkHealth.h"
#include "protocol/Frames.h"

namespace pelmora {

enum class LinkState { Disconnected, Connected, OpenFailed };

// How current the values in the window are. A value counts as read only once a reply of this
// connection has written it since the load last fell silent.
struct ShownReadings {
    bool setValueRead = false;
    bool readoutsRead = false;
    // The load fell silent: every value shows grey until the next decoded reply.
    bool greyed = false;
};

// Why 设定值 shows red: a command the load did not confirm, or a step that was not sent.
struct SetValueWarning {
    bool heldBack = false;  // a step held back ends only with the next settings reply
    std::string toolTip;    // UTF-8
};

struct ConsoleState {
    LinkState linkState = LinkState::Disconnected;
    bool lastPollWasSettings = false;
    std::int32_t setpointRaw = 0;
    std::int32_t stepUnit = 0;
    std::int32_t targetRaw = 0;
    std::optional<CommandFrame> writeFrame;  // empty until the first build
    std::int32_t setpointMax = 0;            // set once the window exists
    // The holding register that setpointRaw and stepUnit were last decoded from; a step
    // is only sent to that register, never with a value read from another one.
    std::optional<std::uint8_t> setpointRegister;
    LinkHealth health;
    ShownReadings shown;
    std::optional<SetValueWarning> setValueWarning;
};

}  // namespace pelmora
