#pragma once

// While an input switched on through serve may be on, the off guard stands by, so that a
// server killed outright (SIGKILL, the out-of-memory killer, a crash) still leaves it off. It
// is armed before the write that can switch the input on, re-armed on every return of the
// device and replaced when it ended by itself. An input that was on before serve started is
// not ours and is left as it is.

#include <optional>
#include <string>

#include "master/LoadSession.h"
#include "programs/OffGuard.h"
#include "scpi/Instrument.h"
#include "scpi/LoadAccess.h"
#include "scpi/ScpiServer.h"

namespace pelmora::ctl {

class InputGuarding : public ServeTask {
  public:
    InputGuarding(LoadSession& session, int unit) : session(session), unit(unit) {}
    // The instrument whose switch-ons are guarded; before the server runs.
    void Follow(const Instrument& followed) { instrument = &followed; }

    // Due at once whenever the guard's presence and the input disagree, and now and then
    // while armed, to notice a guard that ended.
    std::chrono::steady_clock::time_point Due() const override;
    void Run() override;

    // Before a write that can switch the input on: why it must not be sent, when no guard
    // can stand by.
    [[nodiscard]] std::optional<std::string> ArmBeforeSwitchOn();
    // A device that came back is new descriptors, maybe under a new name: the guard must
    // hold those, and let go of the dead ones.
    void Rearm();
    // The server has ended the input its own way.
    void Disarm();
    // The server ends without a confirmed off: the guard goes on alone.
    void HandOver();

  private:
    bool Wanted() const { return instrument != nullptr && instrument->InputOnByUs(); }
    void Arm();

    const Instrument* instrument = nullptr;
    LoadSession& session;
    int unit;
    std::optional<OffGuard> guard;
    std::chrono::steady_clock::time_point lastLook{};
};

// The load as serve's instrument reaches it: a write that can switch the input on goes only
// with the guard armed.
class GuardedLoad : public LoadAccess {
  public:
    GuardedLoad(LoadAccess& load, InputGuarding& guarding) : load(load), guarding(guarding) {}
    int Unit() const override { return load.Unit(); }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind) override {
        return load.ReadBlock(kind);
    }
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) override {
        return load.ReadHolding(reg);
    }
    std::optional<std::string> Write(const RegisterWrite& write) override;
    bool LinkDown() const override { return load.LinkDown(); }

  private:
    LoadAccess& load;
    InputGuarding& guarding;
};

}  // namespace pelmora::ctl
