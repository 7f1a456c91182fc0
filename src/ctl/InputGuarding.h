#pragma once

// While an input switched on through serve is on, the off guard stands by, so that a server
// killed outright (SIGKILL, the out-of-memory killer, a crash) still leaves it off. An input
// that was on before serve started is not ours and is left as it is.

#include <optional>

#include "master/LoadSession.h"
#include "programs/OffGuard.h"
#include "scpi/Instrument.h"
#include "scpi/ScpiServer.h"

namespace pelmora::ctl {

class InputGuarding : public ServeTask {
  public:
    InputGuarding(const Instrument& instrument, LoadSession& session, int unit)
        : instrument(instrument), session(session), unit(unit) {}

    // Due at once whenever the guard's presence and the input disagree.
    std::chrono::steady_clock::time_point Due() const override;
    void Run() override;

    // A device that came back is new descriptors, maybe under a new name: the guard must
    // hold those, and let go of the dead ones.
    void Rearm();
    // The server has ended the input its own way, or said plainly that it could not.
    void Disarm();

  private:
    void Arm();

    const Instrument& instrument;
    LoadSession& session;
    int unit;
    std::optional<OffGuard> guard;
};

}  // namespace pelmora::ctl
