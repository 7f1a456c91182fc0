#pragma once

// The time a reading is stamped with: the wall clock read once, when the clock is made, plus
// the monotonic time since. A clock step during a run neither folds nor tears the time axis.

#include <QElapsedTimer>
#include <cstdint>

namespace pelmora {

class SampleClock {
  public:
    SampleClock();
    std::int64_t NowMs() const;

  private:
    std::int64_t startMs_;
    QElapsedTimer elapsed_;
};

}  // namespace pelmora
