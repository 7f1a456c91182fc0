#pragma once

// Cuts the received byte stream into requests: a request ends when a function of known length
// has all its bytes, or when the line has been silent for a frame gap.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "loadsim/RtuSlave.h"

namespace pelmora::loadsim {

using Clock = std::chrono::steady_clock;

class RequestFramer {
  public:
    // Bytes that arrived at `now`; returns the requests they complete, in order.
    std::vector<Frame> feed(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // The request that silence has ended by `now`, if any.
    std::optional<Frame> expire(Clock::time_point now);
    // When silence will end the bytes held so far.
    std::optional<Clock::time_point> deadline() const;

  private:
    Frame pending;
    Clock::time_point lastByte;
};

}  // namespace pelmora::loadsim
