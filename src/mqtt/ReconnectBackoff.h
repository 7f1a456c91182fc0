#pragma once

#include <chrono>

namespace pelmora::ctl {

// The wait before the next attempt to reach a broker: 1 s, doubling up to 30 s, and 1 s again
// once a connection has been made, so that a broker restarted is found again within seconds
// while one that is gone for the night costs a try every half minute.
class ReconnectBackoff {
  public:
    static constexpr std::chrono::milliseconds kFirst{1000};
    static constexpr std::chrono::milliseconds kLongest{30000};

    std::chrono::milliseconds next();
    void reset() { delay = kFirst; }

  private:
    std::chrono::milliseconds delay = kFirst;
};

}  // namespace pelmora::ctl
