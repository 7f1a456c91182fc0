/*
 * Binds one unit number to a LoadSession, which does the register traffic, and to a LinkRecovery,
 * which does the waiting and tends the link. The recovery is either built here or lent by the
 * caller, who must then keep it alive; the session is borrowed in both cases.
 */
#include "programs/MasterLoad.h"

namespace pelmora::ctl {

MasterLoad::MasterLoad(LoadSession& session, int unit)
    : session(session),
      unit(unit),
      ownRecovery(std::in_place, session,
                  [this](const LinkRecovery::Event& e) {
                      // Looked up at each event, so SetLinkEvents may come after construction. The
                      // captured this and the pointer into ownRecovery hold only while the object
                      // stays at its address.
                      if (linkEvents) linkEvents(e);
                  }),
      recovery(&*ownRecovery) {}

MasterLoad::MasterLoad(LoadSession& session, int unit, LinkRecovery& recovery)
    : session(session), unit(unit), recovery(&recovery) {}

void MasterLoad::Apply(const RegisterWrite& write) {
    session.WriteVerified(unit, write);
}

std::variant<RegisterBlock, ExchangeError> MasterLoad::TryReadBlock(RegisterKind kind) {
    return session.TryReadBlock(unit, kind);
}

RegisterBlock MasterLoad::ReadBlock(RegisterKind kind) {
    return session.ReadBlock(unit, kind);
}

Reading MasterLoad::Latest() {
    return session.ReadUnit(unit);
}

std::optional<int> MasterLoad::WaitUntil(StopSource& stops, Clock::time_point deadline) {
    return recovery->WaitUntil(stops, deadline);
}

OffGuardTarget MasterLoad::GuardTarget(std::optional<std::string> csv,
                                       Clock::duration lost) const {
    return GuardTargetOf(session, unit, std::move(csv), lost);
}

}  // namespace pelmora::ctl
