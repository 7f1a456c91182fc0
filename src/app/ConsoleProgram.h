#pragma once

// The program as it starts: the window, the daily log and the console behind the window.

#include "app/MainWindow.h"
#include "control/Console.h"
#include "control/SystemIo.h"
#include "logging/DailyLog.h"

namespace pelmora {

class ConsoleProgram {
  public:
    // Needs the QApplication; switches on the themed look.
    ConsoleProgram();

    // Centred on the screen.
    void Show();

    MainWindow window;
    DailyLog log;
    SystemIo io;  // outlives the console, which calls into it to its end
    Console console;
};

}  // namespace pelmora
