#pragma once

// The virtual load at work: the device and its link, the slave behind them and the load
// behind that, until a stop signal, the vanishing time or a failing device ends it.

#include <random>

#include "loadsim/ComLink.h"
#include "loadsim/FaultInjector.h"
#include "loadsim/LoadModel.h"
#include "loadsim/Meter.h"
#include "loadsim/Options.h"
#include "loadsim/PseudoTerminal.h"
#include "loadsim/RegisterBank.h"
#include "loadsim/ReplyPacer.h"
#include "loadsim/RequestFramer.h"
#include "loadsim/Trace.h"

namespace pelmora::loadsim {

class Simulator {
  public:
    // Throws OptionError for a start state the load refuses, std::exception for other failures.
    explicit Simulator(const Options& options);

    // Prints the device and the link, then serves until stopFd becomes readable or the device
    // vanishes. Returns the exit status.
    int run(int stopFd);

  private:
    void readRequests(Clock::time_point now);
    void answer(const Frame& request, Clock::time_point now);
    std::optional<Frame> replyTo(const Frame& request);
    void writeDue(Clock::time_point now);
    std::optional<Clock::time_point> nextWakeUp() const;

    Options options;
    std::mt19937_64 random;
    LoadModel model;
    Meter meter;
    RegisterBank bank;
    FaultInjector faults;
    RequestFramer framer;
    ReplyPacer pacer;
    Trace trace;
    PseudoTerminal pty;
    ComLink link;
    Clock::time_point modelTime;
    std::optional<Clock::time_point> vanishAt;
    bool lineFull = false;
};

}  // namespace pelmora::loadsim
