#pragma once

// The variables that live as long as the window. Every handler runs on the UI thread, one
// at a time, so nothing here needs a lock.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "control/LinkHealth.h"
#include "control/QueuedCommand.h"
#include "protocol/Frames.h"

namespace pelmora {

enum class LinkState { Disconnected, Connected, OpenFailed };

// When the reply that wrote each value the window shows arrived, on the link's clock; empty
// for a value no reply of this link has written.
struct ShownReadings {
    std::optional<std::int64_t> setValueAtMs;
    std::optional<std::int64_t> readoutsAtMs;
    std::optional<std::int64_t> inputStateAtMs;
    // The last settings reply, whether or not the window showed its set value.
    std::optional<std::int64_t> settingsAtMs;

    bool operator==(const ShownReadings&) const = default;
};

// What a command asked the load to hold: a register and its value.
struct AskedValue {
    std::uint8_t reg = 0;
    std::int32_t value = 0;
};

// Why 设定值 or ONOFF shows red: a command the load did not confirm, or a step that was not
// sent.
struct CommandWarning {
    bool heldBack = false;  // a step held back ends only with the next settings reply
    std::string toolTip;    // UTF-8
    // A reply that shows the load holding this after all ends the doubt.
    std::optional<AskedValue> asked;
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
    // The unit every frame addresses and every reply must come from: the number in 设备ID.
    std::uint8_t unit = 1;
    LinkHealth health;
    ShownReadings shown;
    std::optional<CommandWarning> setValueWarning;
    std::optional<CommandWarning> onOffWarning;
    // Commands given and not yet sent, in the order they go out.
    std::deque<QueuedCommand> waiting;
    // The command sent at the last slot, until its second wait ends and its reply is judged.
    std::optional<CommandOnLine> onLine;
    bool lastSlotWasCommand = false;
    bool settingsAskedSinceCommand = false;
    // When the frame last sent has had its wait, on the link's clock: a poll its period, a
    // command its second wait.
    std::int64_t lineQuietAtMs = 0;
};

}  // namespace pelmora
