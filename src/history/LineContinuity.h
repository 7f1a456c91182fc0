#pragma once

// Decides whether a reading continues the line of the one before it. Counted in polls, not in
// seconds: while a command holds the line quiet no poll goes out, so a command never breaks
// the line, while a load that stops answering, or a link that is down, does.

#include <cstdint>

namespace pelmora {

class LineContinuity {
  public:
    // One reading is due every poll cycle; a line survives one missing reading, not two.
    static constexpr std::int32_t kMostRequestsPerReading = 2;

    void RequestSent() { ++requestsSinceReading_; }
    void ConnectionOpened() { connectionOpened_ = true; }

    // Called once per reading, in order.
    bool NextReadingStartsLine();

  private:
    std::int32_t requestsSinceReading_ = 0;
    bool connectionOpened_ = true;  // the first reading has no line to continue
};

}  // namespace pelmora
