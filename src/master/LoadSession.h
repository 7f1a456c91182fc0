#pragma once

// The load behind one device as the commands use it: reads and verified writes whose
// failures become one stderr line naming the port, the request and what to do.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/SameDevice.h"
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
    // Throws CtlFailure(CannotOpen) with the words of the open failure. A named path that is
    // a link (a port's COM<n>) is followed afresh for every reopen.
    explicit LoadSession(const std::string& named);

    const std::string& device() const { return path; }
    // The device went away: no exchange can follow until it is reopened.
    bool Lost() const { return !master || master->Lost(); }
    // Lets go of a device that went away, so that its node can go and come back by its name.
    void ReleaseIfLost();
    // The descriptors of the device as it is open now; a reopen replaces them. Only while
    // the device is held: not after ReleaseIfLost.
    const ModbusMaster& modbus() const { return *master; }
    // After the device went away: takes it again where it is now, but only as the same
    // device and the same load; false while it cannot. Another device is only read from.
    bool ReopenIfLost();
    // Why the last reopen failed, in words; nothing after one that succeeded.
    const std::optional<std::string>& LastReopenFailure() const { return reopenFailure; }
    // The last reopen found a device that is not the load.
    bool AnotherDeviceFound() const { return anotherDevice; }

    // How the device was named and found at the first open, and the load read there: what a
    // reopen must find again.
    const DeviceOrigin& origin() const { return deviceOrigin; }
    const std::optional<LoadFingerprint>& fingerprint() const { return load; }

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

    // The first holding block read, or a calibration written by us, says which load this is.
    void RememberLoad(int unit, const std::vector<std::uint16_t>& holding, int first);
    bool SameLoad();

    DeviceOrigin deviceOrigin;
    std::string path;
    std::unique_ptr<ModbusMaster> master;
    std::optional<std::string> reopenFailure;
    bool anotherDevice = false;
    std::optional<LoadFingerprint> load;
};

}  // namespace pelmora::ctl
