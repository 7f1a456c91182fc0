#pragma once

// What every handler of the console works on: the window's controls, the console's state,
// the serial link, the timers, the response assembler, who hears of the readings and what
// takes a lost device up again.

#include "control/ConsoleControls.h"
#include "control/ConsoleState.h"

namespace pelmora {

class ConsoleLink;
class ConsoleTimer;
class LoadWatcher;
class ReadingsObserver;
class Reconnection;
class ResponseAssembler;

struct ConsoleContext {
    ConsoleControls& controls;
    ConsoleState& state;
    ConsoleLink& 端口1;   // also the blocking wait
    ConsoleTimer& 时钟1;  // the log timer
    ConsoleTimer& 时钟2;  // the poll timer
    ConsoleTimer& ageTimer;  // ticks when a value's look is due to change with its age
    ResponseAssembler& assembler;
    ReadingsObserver* readings = nullptr;  // none until the program wires one
    Reconnection* reconnection = nullptr;  // none: a lost device stays lost
    LoadWatcher* watcher = nullptr;        // none until a test program drives the load
};

}  // namespace pelmora
