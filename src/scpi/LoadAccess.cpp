/*
 * Carries the instrument's requests to one unit through the session. Each request passes
 * LinkMissing first, and a CtlFailure thrown by a read comes back as its text, so the caller
 * handles both the same way.
 */
#include "scpi/LoadAccess.h"

namespace pelmora::ctl {

std::optional<std::string> SessionLoad::LinkMissing() {
    // Tend runs before Down is asked, so a link it has just brought back already serves this
    // request.
    recovery.Tend();
    if (!recovery.Down()) return std::nullopt;
    return session.device() + ": link lost; it is reopened once a second";
}

std::variant<RegisterBlock, std::string> SessionLoad::ReadBlock(RegisterKind kind) {
    if (auto missing = LinkMissing()) return *missing;
    try {
        return session.ReadBlock(unit, kind);
    } catch (const CtlFailure& failure) {
        return std::string(failure.what());
    }
}

std::variant<std::uint16_t, std::string> SessionLoad::ReadHolding(std::uint8_t reg) {
    if (auto missing = LinkMissing()) return *missing;
    try {
        return session.ReadHolding(unit, reg);
    } catch (const CtlFailure& failure) {
        return std::string(failure.what());
    }
}

std::optional<std::string> SessionLoad::Write(const RegisterWrite& write) {
    if (auto missing = LinkMissing()) return missing;
    // The failure comes here as a return value, so this method has no try block like the reads.
    if (auto failure = session.TryWriteVerified(unit, write)) return std::string(failure->what());
    return std::nullopt;
}

}  // namespace pelmora::ctl
