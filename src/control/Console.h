#pragma once

// The console behind the window: its state, the serial link 端口1, the log timer 时钟1 and
// the poll timer 时钟2, and the wiring of every control event to its handler.

#include <QObject>

#include "control/ConsoleContext.h"
#include "control/ConsoleControls.h"
#include "control/ConsoleState.h"
#include "control/LogControl.h"
#include "link/ResponseAssembler.h"
#include "link/SerialLink.h"
#include "link/UiTimer.h"

namespace pelmora {

class DailyLog;

class Console : public QObject {
    Q_OBJECT
  public:
    Console(ConsoleControls& controls, DailyLog& log, QObject* parent = nullptr);
    ~Console() override;

    // The window is closing: the port is let go and both timers stop.
    void Shutdown();

    // observer, which must outlive the console, hears of every reading from now on.
    void SetReadingsObserver(ReadingsObserver* observer) { ctx_.readings = observer; }

    ConsoleState state;
    SerialLink 端口1;
    UiTimer 时钟1;
    UiTimer 时钟2;
    ResponseAssembler assembler;

  private:
    void wireConnection();
    void wireCommands();

    ConsoleContext ctx_;
    LogControl logControl_;
};

}  // namespace pelmora
