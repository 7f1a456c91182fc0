/*
 * Produces stamps that share one starting point; two SampleClock objects may disagree if the
 * system clock was set between their constructions.
 */
#include "history/SampleClock.h"

#include <QDateTime>

namespace pelmora {

SampleClock::SampleClock() : startMs_(QDateTime::currentMSecsSinceEpoch()) {
    elapsed_.start();
}

std::int64_t SampleClock::NowMs() const {
    return startMs_ + elapsed_.elapsed();
}

}  // namespace pelmora
