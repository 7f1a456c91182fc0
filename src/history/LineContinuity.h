#pragma once

// Decides whether a reading continues the line of the one before it. A line stands for
// readings taken, so it breaks wherever the readings were further apart than a reading and a
// lost one, whatever held them back (a command keeping the line quiet, a silent load, a link
// that is down), and wherever a new connection began.

#include <cstdint>
#include <optional>

namespace pelmora {

class LineContinuity {
  public:
    // Two poll cycles and a little: one lost reply is joined, a longer silence is not.
    static constexpr std::int64_t kLongestJoinedMs = 3000;

    void ConnectionOpened() { connectionOpened_ = true; }

    // Called once per reading, in order, with its time.
    bool NextReadingStartsLine(std::int64_t timeMs);

  private:
    std::optional<std::int64_t> previousMs_;
    bool connectionOpened_ = true;  // the first reading has no line to continue
};

}  // namespace pelmora
