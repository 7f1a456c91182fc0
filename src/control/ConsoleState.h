#pragma once

// The variables that live as long as the window. Every handler runs on the UI thread, one
// at a time, so nothing here needs a lock.

#include <cstdint>
#include <optional>

#include "protocol/Frames.h"

namespace pelmora {

enum class LinkState { Disconnected, Connected, OpenFailed };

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
};

}  // namespace pelmora
