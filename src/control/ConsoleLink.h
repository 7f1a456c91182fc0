#pragma once

// What the console's handlers need of the serial link 端口1: open, close, send, hand on what
// has arrived, the blocking wait that gives the line time to settle and the clock it runs on.
// The program plugs in the real link; a test plugs in a scripted peer on a clock that does not
// really sleep.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "link/DeviceLock.h"
#include "link/SameDevice.h"

namespace pelmora {

class ConsoleLink {
  public:
    struct Events {
        std::function<void(std::int32_t)> byteReceived;  // one call per byte, in order
        std::function<void()> linkLost;                  // the device went away while open
    };

    virtual ~ConsoleLink() = default;

    virtual void SetEvents(Events events) = 0;
    virtual void SetPortNumber(std::int32_t n) = 0;
    virtual void SetBaudRate(std::int32_t rate) = 0;
    virtual bool OpenPort() = 0;
    // After a loss: the device the last successful OpenPort took, where it is now (its link
    // followed, its adapter found by what it is), never another by the port rule's fallback.
    virtual bool ReopenPort() = 0;
    virtual void ClosePort() = 0;
    // The device the last OpenPort or ReopenPort took, and why it failed, if it did.
    virtual std::string Device() const = 0;
    virtual std::optional<OpenFailure> LastOpenFailure() const = 0;
    // False when the link is not open or the frame could not be written.
    virtual bool SendBytes(std::span<const std::uint8_t> bytes) = 0;
    // Raises byteReceived for every byte received so far and not yet handed on.
    virtual void DeliverPending() = 0;
    // Blocks the UI thread: no event of any kind is handled meanwhile.
    virtual void SleepMs(std::int32_t ms) = 0;
    // Milliseconds on a clock that only goes forward, the one SleepMs waits on.
    virtual std::int64_t NowMs() const = 0;
    // The open line, for an off guard to inherit; -1 when not open or not a real line.
    virtual int LineDescriptor() const { return -1; }
    // How the last successful OpenPort named and found the device, for an off guard to find
    // it by when it comes back; nothing where the line is not a real device.
    virtual std::optional<DeviceOrigin> Origin() const { return std::nullopt; }
};

}  // namespace pelmora
