#pragma once

// The bytes of one Modbus RTU exchange on an open, raw serial descriptor: the line made
// quiet and drained before a request goes out, the request written whole, and the reply
// picked out of what comes back before the time-out.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "master/ReplyMatch.h"

namespace pelmora::ctl {

struct Received {
    std::optional<FoundReply> reply;
    std::vector<std::uint8_t> bytes;  // everything that came back, the reply among it
    int lostError = 0;                // the errno of a device that went away, else 0
};

class RtuLine {
  public:
    explicit RtuLine(int fd) : fd(fd) {}

    // Waits until not a byte has come for `gap`, reading and dropping what comes, for at most
    // `limit`. Returns the errno of a device that went away, else 0.
    int AwaitQuiet(std::chrono::milliseconds gap, std::chrono::milliseconds limit);
    // Returns 0, or the errno of the failed write.
    int Send(std::span<const std::uint8_t> frame);
    // Reads until the reply of the shape is in or the time-out has passed since the call;
    // an answer or an exception ends the wait at once.
    Received Receive(const ReplyShape& shape, std::chrono::milliseconds timeout);

  private:
    int fd;
};

}  // namespace pelmora::ctl
