#pragma once

// The virtual load at work: the device and its link, the slaves behind them and their loads
// behind those, until a stop signal, the vanishing time or a failing device ends it. While the
// plug is out there is no device and no link, and the loads run on.

#include <memory>
#include <optional>
#include <random>

#include "loadsim/ComLink.h"
#include "loadsim/FaultInjector.h"
#include "loadsim/Meter.h"
#include "loadsim/Options.h"
#include "loadsim/Plug.h"
#include "loadsim/PseudoTerminal.h"
#include "loadsim/ReplyPacer.h"
#include "loadsim/RequestFramer.h"
#include "loadsim/SignalInbox.h"
#include "loadsim/Silence.h"
#include "loadsim/Trace.h"
#include "loadsim/UnitBus.h"

namespace pelmora::loadsim {

class Simulator {
  public:
    // Throws OptionError for a start state the load refuses, std::exception for other failures.
    explicit Simulator(const Options& options);

    // Prints the device and the link, then serves until a stop signal comes or the device
    // vanishes. Returns the exit status.
    int run(SignalInbox& signals);

  private:
    // False when a signal asks the load to stop.
    bool obey(SignalInbox& signals, Clock::time_point now);
    void noteSilence(Clock::time_point now);
    void pullPlug(Clock::time_point now);
    void plugIn(Clock::time_point now);
    void notePlug(Clock::time_point now);
    int lineFd() const;
    void readRequests(Clock::time_point now);
    void answer(const Frame& request, Clock::time_point now);
    std::optional<Frame> replyTo(const Frame& request);
    void writeDue(Clock::time_point now);
    std::optional<Clock::time_point> nextWakeUp() const;

    Options options;
    std::mt19937_64 random;
    Meter meter;
    UnitBus units;
    FaultInjector faults;
    RequestFramer framer;
    ReplyPacer pacer;
    Trace trace;
    std::unique_ptr<PseudoTerminal> pty;
    std::optional<ComLink> link;
    Clock::time_point modelTime;
    std::optional<Clock::time_point> vanishAt;
    Silence silence;
    Plug plug;
    // The device's last name, which a new one never takes again: a re-plugged adapter comes
    // back under another.
    std::string lastDevice;
    bool lineFull = false;
};

}  // namespace pelmora::loadsim
