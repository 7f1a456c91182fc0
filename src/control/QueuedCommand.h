#pragma once

// An operator's command that waits for its turn on the line.

#include <cstdint>

#include "protocol/Frames.h"

namespace pelmora {

struct ConsoleMode;

// One step button: the step in display units, added or taken away.
struct Step {
    bool up;
    double displayUnits;
};

struct QueuedCommand {
    // Write: one holding register set to a value, as a program asks for it.
    enum class Kind { Step, Mode, LoadOn, LoadOff, Write };
    Kind kind = Kind::Step;
    Step step{true, 0.0};               // Kind::Step
    const ConsoleMode* mode = nullptr;  // Kind::Mode
    std::uint8_t unit = 1;              // the unit in 设备ID at the click
    std::uint8_t reg = 0;               // Kind::Write
    std::uint16_t value = 0;            // Kind::Write
};

// What a command's send step did.
struct SentCommand {
    enum class Kind {
        Nothing,     // no link: the command does nothing, as on a closed port
        HeldBack,    // a step whose register has not been read yet
        Sent,
        SendFailed,  // the link was up, but the frame did not go out
        Unchanged,   // a step that cannot change the value: nothing to send
    };
    Kind kind = Kind::Nothing;
    CommandFrame frame{};
};

struct CommandOnLine {
    QueuedCommand command;
    SentCommand sent;
};

}  // namespace pelmora
