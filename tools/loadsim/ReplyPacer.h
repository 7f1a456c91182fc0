#pragma once

// Puts replies on the line as the wire would carry them: each starts at its own time, at the
// earliest when the one before has ended, and its bytes follow one character time apart, also
// after the simulator was late: a wire never catches up by carrying bytes faster.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "loadsim/RequestFramer.h"

namespace pelmora::loadsim {

class ReplyPacer {
  public:
    void queue(Frame bytes, Clock::time_point start);
    // The bytes whose time has come by `now` and that have not been written yet.
    std::span<const std::uint8_t> due(Clock::time_point now) const;
    // Takes n bytes written at `now` off the line; returns the replies that are now complete.
    std::vector<Frame> written(std::size_t n, Clock::time_point now);
    std::size_t queued() const { return replies.size(); }
    // When the next byte falls due.
    std::optional<Clock::time_point> nextDue() const;

  private:
    struct Reply {
        Frame bytes;
        Clock::time_point start;
        std::size_t sent = 0;
    };
    std::deque<Reply> replies;
};

}  // namespace pelmora::loadsim
