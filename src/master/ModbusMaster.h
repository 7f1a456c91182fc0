#pragma once

// The Modbus RTU master of pelmora-ctl: libmodbus opens and sets up the line (9600 8N1), the
// master itself sends each request and picks its reply out of what comes back. One request
// in flight, a 500 ms response time-out, the line quiet and drained before every request (and
// longer after one that went unanswered, whose reply may still come), a read asked again
// when no valid reply came, a single-register write sent again up to twice when its echo was
// lost or garbled, exceptions decoded and never asked again.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "link/DeviceLock.h"
#include "master/RtuLine.h"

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
    int attempts = 1;  // how often the request was sent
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
    // makes it exclusive. The lock and the exclusivity are held until the master is
    // destroyed, which clears the exclusivity before it closes.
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

    // Asked up to `attempts` times while no valid reply comes.
    std::variant<std::vector<std::uint16_t>, ExchangeError> Read(int unit, RegisterKind kind,
                                                                 int first, int count,
                                                                 int attempts = 2);
    // Write Single Register, sent again up to twice while no intact reply comes; a reply that
    // is not the echo of the request is an error. Writing one register is idempotent, so a
    // repeat of a write the load took changes nothing.
    std::optional<ExchangeError> Write(int unit, int reg, std::uint16_t value);

  private:
    ModbusMaster(_modbus* context, int lockFd, std::string path);
    std::variant<std::vector<std::uint16_t>, ExchangeError> ReadOnce(int unit, RegisterKind kind,
                                                                     int first, int count);
    std::optional<ExchangeError> WriteOnce(int unit, int reg, std::uint16_t value);
    // The request on a quiet line and its reply; a failure is left in `failed`.
    Received Exchange(std::vector<std::uint8_t> request, const ReplyShape& shape,
                      std::optional<ExchangeError>& failed);
    void AwaitQuietLine();

    template <typename T>
    T Noted(T result);

    _modbus* context;
    int lockFd;
    std::string path;
    bool lost = false;
    // The last request went without a valid reply, which may still be on its way.
    bool replyOutstanding = false;
};

}  // namespace pelmora::ctl
