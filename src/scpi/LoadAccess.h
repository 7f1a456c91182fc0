#pragma once

// What the instrument asks of the load, each request one exchange or a verified write, and
// each failure in words for the error queue. The server gives it a LoadSession; the tests a
// register bank of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "master/LinkRecovery.h"
#include "master/LoadSession.h"

namespace pelmora::ctl {

class LoadAccess {
  public:
    virtual ~LoadAccess() = default;
    virtual int Unit() const = 0;
    virtual std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind) = 0;
    virtual std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) = 0;
    // nullopt once the load has echoed the write and a read-back found it.
    virtual std::optional<std::string> Write(const RegisterWrite& write) = 0;
    // The device is gone and being reopened.
    virtual bool LinkDown() const = 0;
};

// One unit behind a LoadSession. A lost device is tended by the recovery before each request;
// while it is down a request fails at once with the reason.
class SessionLoad : public LoadAccess {
  public:
    SessionLoad(LoadSession& session, int unit, LinkRecovery& recovery)
        : session(session), unit(unit), recovery(recovery) {}
    int Unit() const override { return unit; }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind) override;
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) override;
    std::optional<std::string> Write(const RegisterWrite& write) override;
    bool LinkDown() const override { return recovery.Down() || session.Lost(); }

  private:
    std::optional<std::string> LinkMissing();
    // The words of a failure; one that lost the device says what serve does about it.
    std::string FailureText(const CtlFailure& failure) const;

    LoadSession& session;
    int unit;
    LinkRecovery& recovery;
};

}  // namespace pelmora::ctl
