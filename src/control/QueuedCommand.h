#pragma once

// An operator's command that waits for its turn on the line.

#include <cstdint>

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
    std::uint8_t reg = 0;               // Kind::Write
    std::uint16_t value = 0;            // Kind::Write
};

}  // namespace pelmora
