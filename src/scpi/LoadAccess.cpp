/*
 * Puts each request for the one unit through the session and turns a failure into words for the
 * error queue. A request first has the recovery tend the link and goes no further while that is
 * down, so no exchange is tried on a missing device. A failure that lost the device gives the
 * reopening text in place of its own words.
 */
#include "scpi/LoadAccess.h"

namespace pelmora::ctl {

namespace {

std::string ReopeningText(const std::string& device) {
    return device + ": link lost; serve reopens it once a second and answers again once the load is back";
}

}  // namespace

std::optional<std::string> SessionLoad::LinkMissing() {
    recovery.Tend();
    if (!recovery.Down()) return std::nullopt;
    return ReopeningText(session.device());
}

std::string SessionLoad::FailureText(const CtlFailure& failure) const {
    if (session.Lost()) return ReopeningText(session.device());
    return failure.what();
}

std::variant<RegisterBlock, std::string> SessionLoad::ReadBlock(RegisterKind kind) {
    if (auto missing = LinkMissing()) return *missing;
    try {
        return session.ReadBlock(unit, kind);
    } catch (const CtlFailure& failure) {
        return FailureText(failure);
    }
}

std::variant<std::uint16_t, std::string> SessionLoad::ReadHolding(std::uint8_t reg) {
    if (auto missing = LinkMissing()) return *missing;
    try {
        return session.ReadHolding(unit, reg);
    } catch (const CtlFailure& failure) {
        return FailureText(failure);
    }
}

std::optional<std::string> SessionLoad::Write(const RegisterWrite& write) {
    if (auto missing = LinkMissing()) return missing;
    if (auto failure = session.TryWriteVerified(unit, write)) {
        // The device may vanish after the load took the value but before this was confirmed, so
        // the text leaves the outcome open.
        if (session.Lost()) return ReopeningText(session.device()) + "; whether " + write.name + " was taken is unknown";
        return std::string(failure->what());
    }
    return std::nullopt;
}

}  // namespace pelmora::ctl
