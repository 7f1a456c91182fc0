#pragma once

// The load behind one device as the commands use it: reads and verified writes whose
// failures become one stderr line naming the port, the request and what to do.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "master/ExitStatus.h"
#include "master/ModbusMaster.h"
#include "master/Reading.h"
#include "protocol/RegisterMap.h"

namespace pelmora::ctl {

// A holding register write as the user asked for it, in words.
struct RegisterWrite {
    std::uint8_t reg = 0;
    std::uint16_t value = 0;
    std::string name;                                // "the current set value"
    std::function<std::string(std::uint16_t)> show;  // "10.50 A" for 1050
};

// The writes of the commands, each with its words.
RegisterWrite ModeWrite(RegulationMode mode);
RegisterWrite SetValueWrite(RegulationMode mode, std::uint16_t raw);
RegisterWrite InputWrite(bool on);
RegisterWrite RawWrite(std::uint8_t reg, std::uint16_t value, std::string name);

class LoadSession {
  public:
    // Throws CtlFailure(CannotOpen) with the words of the open failure. locate, when given,
    // names the device afresh for every reopen (a port number whose link may lead elsewhere
    // by then).
    explicit LoadSession(const std::string& device, std::function<std::string()> locate = {});

    const std::string& device() const { return path; }
    // The device went away: no exchange can follow until it is reopened.
    bool Lost() const { return !master || master->Lost(); }
    // Lets go of a device that went away, so that its node can go and come back by its name.
    void ReleaseIfLost();
    // The descriptors of the device as it is open now; a reopen replaces them. Only while
    // the device is held: not after ReleaseIfLost.
    const ModbusMaster& modbus() const { return *master; }
    // After the device went away: takes it again, as at the start; false while it cannot.
    bool ReopenIfLost();
    // Why the last reopen failed; nothing after one that succeeded.
    const std::optional<OpenFailure>& LastReopenFailure() const { return reopenFailure; }

    // Throw CtlFailure (NoAnswer, ExceptionReply) when the exchange failed.
    RegisterBlock ReadBlock(int unit, RegisterKind kind);
    std::uint16_t ReadHolding(int unit, std::uint8_t reg);
    // The echo must repeat the request and a read-back must find the value; else
    // CtlFailure(VerifyFailed) says what was asked and what the load holds.
    void WriteVerified(int unit, const RegisterWrite& write);
    // Like WriteVerified, with the failure returned instead of thrown.
    std::optional<CtlFailure> TryWriteVerified(int unit, const RegisterWrite& write);

    // Both blocks; a block whose read failed is left out and its error kept.
    Reading ReadUnit(int unit);

    // The failure an exchange error ends the program with.
    CtlFailure FailureOf(const ExchangeError& error, int unit, const std::string& request) const;

    std::variant<RegisterBlock, ExchangeError> TryReadBlock(int unit, RegisterKind kind);

  private:
    using ReadResult = std::variant<std::vector<std::uint16_t>, ExchangeError>;
    // The master's exchanges, each a lost link at once when the device has been let go.
    ReadResult Read(int unit, RegisterKind kind, int first, int count, int attempts = 2);
    std::optional<ExchangeError> Write(int unit, int reg, std::uint16_t value);

    std::string path;
    std::function<std::string()> locate;
    std::unique_ptr<ModbusMaster> master;
    std::optional<OpenFailure> reopenFailure;
};

}  // namespace pelmora::ctl
