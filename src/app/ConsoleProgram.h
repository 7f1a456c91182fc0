#pragma once

// The program as it starts: the window, the daily log, the console behind the window, and the
// history of its readings with the chart window that shows them.

#include "app/ChartLauncher.h"
#include "app/HistoryFeed.h"
#include "app/MainWindow.h"
#include "app/TestLauncher.h"
#include "control/Console.h"
#include "control/SystemIo.h"
#include "history/SampleClock.h"
#include "history/SampleHistory.h"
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
    SampleClock clock;
    SampleHistory history;
    HistoryFeed feed{history, clock};
    SystemIo io;  // outlives the console, which calls into it to its end
    Console console;
    ChartLauncher charts{window, history, clock};
    TestLauncher tests{window, console, charts};
};

}  // namespace pelmora
