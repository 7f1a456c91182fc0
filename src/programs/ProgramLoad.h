#pragma once

// What a program needs of the load it drives: apply a setting and know whether the load holds
// it, read a block, the latest reading with its time, the link's state and its waits, and the
// line an off guard must hold. pelmora-ctl implements it over its own Modbus master; the
// console over its connection, whose commands take the poll's slots.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "master/ExitStatus.h"
#include "master/LinkRecovery.h"
#include "master/LoadSession.h"
#include "master/Reading.h"
#include "master/StopSource.h"
#include "programs/OffGuard.h"

namespace pelmora::ctl {

class ProgramLoad {
  public:
    using Clock = std::chrono::steady_clock;
    using LinkEvents = std::function<void(const LinkRecovery::Event&)>;

    virtual ~ProgramLoad() = default;

    // The device and the unit, for the words of what happens to them.
    virtual std::string Device() const = 0;
    virtual int Unit() const = 0;

    // Returns once the load holds the write; CtlFailure says what it holds otherwise.
    virtual void Apply(const RegisterWrite& write) = 0;
    // Like Apply, with the failure returned instead of thrown.
    std::optional<CtlFailure> TryApply(const RegisterWrite& write);

    // One block as the load holds it now.
    virtual std::variant<RegisterBlock, ExchangeError> TryReadBlock(RegisterKind kind) = 0;
    // Throws CtlFailure when the block cannot be had.
    virtual RegisterBlock ReadBlock(RegisterKind kind) = 0;
    // The latest reading of both blocks, its time the time it was taken; a block that cannot
    // be had is left out with its error.
    virtual Reading Latest() = 0;

    // Takes note of a device that went away or came back; before each exchange.
    virtual void Tend() = 0;
    // The device is away: no exchange can be had until it returns.
    virtual bool Down() const = 0;
    // Waits for a stop until the deadline, tending the link meanwhile; the stop, if one came.
    virtual std::optional<int> WaitUntil(StopSource& stops, Clock::time_point deadline) = 0;
    // Who hears of every loss, attempt and return of the device from now on.
    virtual void SetLinkEvents(LinkEvents events) = 0;

    // What an off guard needs to switch this load off alone: the line as it is open now, and
    // how long it waits for a device that went away.
    virtual OffGuardTarget GuardTarget(std::optional<std::string> csv,
                                       Clock::duration lost) const = 0;
};

}  // namespace pelmora::ctl
