#pragma once

// A program's load over pelmora-ctl's own Modbus master: every request on the line at once,
// a device that went away reopened once a second.

#include <optional>

#include "master/LinkRecovery.h"
#include "master/LoadSession.h"
#include "programs/ProgramLoad.h"

namespace pelmora::ctl {

class MasterLoad final : public ProgramLoad {
  public:
    // With a recovery of its own, whose events go where SetLinkEvents says.
    MasterLoad(LoadSession& session, int unit);
    // With the recovery of a caller that tends the link itself.
    MasterLoad(LoadSession& session, int unit, LinkRecovery& recovery);

    std::string Device() const override { return session.device(); }
    int Unit() const override { return unit; }
    void Apply(const RegisterWrite& write) override;
    std::variant<RegisterBlock, ExchangeError> TryReadBlock(RegisterKind kind) override;
    RegisterBlock ReadBlock(RegisterKind kind) override;
    Reading Latest() override;
    void Tend() override { recovery->Tend(); }
    bool Down() const override { return recovery->Down(); }
    std::optional<int> WaitUntil(StopSource& stops, Clock::time_point deadline) override;
    void SetLinkEvents(LinkEvents events) override { linkEvents = std::move(events); }
    OffGuardTarget GuardTarget(std::optional<std::string> csv,
                               Clock::duration lost) const override;

  private:
    LoadSession& session;
    const int unit;
    LinkEvents linkEvents;
    std::optional<LinkRecovery> ownRecovery;
    LinkRecovery* recovery;
};

}  // namespace pelmora::ctl
