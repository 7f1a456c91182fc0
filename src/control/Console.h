#pragma once

// The console behind the window: its state and the wiring of every control event, of the
// serial link 端口1 and of its timers to their handlers.

#include <QObject>

#include "control/ConsoleContext.h"
#include "control/ConsoleControls.h"
#include "control/ConsoleState.h"
#include "control/LogControl.h"
#include "control/Reconnection.h"
#include "link/ResponseAssembler.h"

namespace pelmora {

class ConsoleLink;
class ConsoleTimer;
class DailyLog;
class LoadWatcher;

// The timers the console runs on besides the link.
struct ConsoleTimers {
    ConsoleTimer& 时钟1;  // the log
    ConsoleTimer& 时钟2;  // the poll
    ConsoleTimer& retry;  // takes a lost device up again
    ConsoleTimer& age;    // a value's look changes with the age of its reading
};

class Console : public QObject {
    Q_OBJECT
  public:
    Console(ConsoleControls& controls, DailyLog& log, ConsoleLink& 端口1, ConsoleTimers timers,
            QObject* parent = nullptr);
    ~Console() override;

    // The window is closing: the port is let go and both timers stop.
    void Shutdown();

    // Commands given and not yet sent: whoever must wait for them to be done asks here.
    bool CommandsWaiting() const;

    // observer, which must outlive the console, hears of every reading from now on.
    void SetReadingsObserver(ReadingsObserver* observer) { ctx_.readings = observer; }

    // For a program that drives the load through the console, on the UI thread: it hears of
    // the load through watcher (none: nobody), and its commands wait in the operator's queue.
    void SetLoadWatcher(LoadWatcher* watcher) { ctx_.watcher = watcher; }
    void QueueProgramCommand(const QueuedCommand& command);
    bool Connected() const;
    std::uint8_t Unit() const { return state_.unit; }
    std::string Device() const;
    int LineDescriptor() const;
    // What an off guard needs to take the device back as the same device with the same load.
    std::optional<DeviceOrigin> Origin() const;
    std::optional<LoadFingerprint> Fingerprint() const;

  private:
    void wireConnection();
    void wireCommands();

    ConsoleState state_;
    ResponseAssembler assembler_;
    ConsoleTimer& retryTimer_;
    Reconnection reconnection_;
    ConsoleContext ctx_;
    LogControl logControl_;
    ModeRadios radiosBeforeClick_;
};

}  // namespace pelmora
