#pragma once

// The Modbus RTU master of pelmora-ctl on libmodbus: one request in flight, 9600 8N1, a
// 500 ms response time-out, reads retried once when no valid reply came, exceptions decoded.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "link/DeviceLock.h"

struct _modbus;

namespace pelmora::ctl {

using RegisterBlock = std::array<std::uint16_t, 12>;

enum class RegisterKind { Holding, Input };

enum class ExchangeFailure {
    NoAnswer,      // nothing, or nothing valid (CRC, unit, length), within the time-out
    Exception,     // the load refused the request
    LinkLost,      // the device went away: no exchange can follow
    EchoMismatch,  // a write's reply does not repeat the request
};

struct ExchangeError {
    ExchangeFailure kind = ExchangeFailure::NoAnswer;
    int error = 0;          // errno (libmodbus's own codes included) behind NoAnswer or LinkLost
    int exceptionCode = 0;  // Exception
    int attempts = 1;
    std::uint16_t echoedRegister = 0;  // EchoMismatch
    std::uint16_t echoedValue = 0;
};

// What a request was, for the words of its failure.
std::string ExchangeErrorText(const ExchangeError& error);

// Not a byte came back within the time-out: nothing with that unit address is listening.
bool IsSilence(const ExchangeError& error);

class ModbusMaster {
  public:
    // Locks the device without touching the line, lets libmodbus open and set it up, then
    // makes it exclusive. The lock is held until the master is destroyed.
    static std::variant<std::unique_ptr<ModbusMaster>, OpenFailure> Open(const std::string& device);
    ~ModbusMaster();
    ModbusMaster(const ModbusMaster&) = delete;
    ModbusMaster& operator=(const ModbusMaster&) = delete;

    const std::string& device() const { return path; }
    // True once an exchange found the device gone: nothing more will pass this descriptor.
    bool Lost() const { return lost; }
    // The line and the lock, for a process that must be able to switch the load off after
    // this one is gone; it inherits them, so it needs neither an open nor the lock.
    int LineDescriptor() const;
    int LockDescriptor() const { return lockFd; }

    std::variant<std::vector<std::uint16_t>, ExchangeError> Read(int unit, RegisterKind kind,
                                                                 int first, int count);
    // Write Single Register; a reply that is not the echo of the request is an error.
    std::optional<ExchangeError> Write(int unit, int reg, std::uint16_t value);

  private:
    ModbusMaster(_modbus* context, int lockFd, std::string path);
    std::variant<std::vector<std::uint16_t>, ExchangeError> ReadOnce(int unit, RegisterKind kind,
                                                                     int first, int count);
    std::optional<ExchangeError> WriteOnce(int unit, int reg, std::uint16_t value);
    void AwaitQuietLine();

    template <typename T>
    T Noted(T result);

    _modbus* context;
    int lockFd;
    std::string path;
    bool lost = false;
};

}  // namespace pelmora::ctl
