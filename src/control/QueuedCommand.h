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
    enum class Kind { Step, Mode, LoadOn, LoadOff };
    Kind kind = Kind::Step;
    Step step{true, 0.0};               // Kind::Step
    const ConsoleMode* mode = nullptr;  // Kind::Mode
};

}  // namespace pelmora
