#include "scpi/LoadAccess.h"

#include <cstdio>

namespace pelmora::ctl {

std::optional<std::string> SessionLoad::LinkMissing() {
    const bool there = session.ReopenIfLost();
    if (there != !missing) {
        missing = !there;
        std::fprintf(stderr, "pelmora-ctl: %s %s\n", session.device().c_str(),
                     missing ? "is gone; serve goes on and takes it up again at the next request"
                             : "is back; serve takes it up again");
    }
    if (there) return std::nullopt;
    return session.device() + " is gone; it is taken up again when it returns";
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
    if (auto failure = session.TryWriteVerified(unit, write)) return std::string(failure->what());
    return std::nullopt;
}

}  // namespace pelmora::ctl
