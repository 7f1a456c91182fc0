#include "ctl/Watch.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;

// How often the sinks are asked during the wait for the next round.
constexpr std::chrono::milliseconds kCheckEvery{100};

const ExchangeError* LinkLoss(const Reading& reading) {
    for (const auto* error : {&reading.settingsError, &reading.measurementsError}) {
        if (*error && (*error)->kind == ExchangeFailure::LinkLost) return &**error;
    }
    return nullptr;
}

// True when a stop signal came before the next round; a sink that must end the watch throws.
bool StoppedBefore(Clock::time_point next, const std::vector<RowSink*>& sinks,
                   StopSignals& stops) {
    for (;;) {
        if (stops.WaitUntil(std::min(next, Clock::now() + kCheckEvery))) return true;
        for (RowSink* sink : sinks) sink->Check();
        if (Clock::now() >= next) return false;
    }
}

}  // namespace

void RunWatch(LoadSession& session, const std::vector<int>& units, const WatchPlan& plan,
              const std::vector<RowSink*>& sinks, StopSignals& stops) {
    const auto start = Clock::now();
    const auto end = plan.duration ? start + *plan.duration : Clock::time_point::max();
    auto next = start;
    for (long rounds = 1;; ++rounds) {
        for (std::size_t i = 0; i < units.size(); ++i) {
            // Silent units make a round long: a stop, and the end of the duration, is seen
            // between units, not only after the round.
            if (i > 0 && stops.WaitUntil(Clock::now())) return;
            if ((rounds > 1 || i > 0) && Clock::now() >= end) return;
            const Reading reading = session.ReadUnit(units[i]);
            for (RowSink* sink : sinks) sink->Write(reading);
            if (const ExchangeError* loss = LinkLoss(reading)) {
                throw session.FailureOf(*loss, units[i], "the watch");
            }
        }
        if (plan.count && rounds >= *plan.count) return;
        next += plan.interval;
        const auto now = Clock::now();
        if (next < now) next = now;
        // The watch lasts its duration, neither ending at the last round within it nor
        // taking one beyond it.
        if (next >= end) {
            StoppedBefore(end, sinks, stops);
            return;
        }
        if (StoppedBefore(next, sinks, stops)) return;
    }
}

}  // namespace pelmora::ctl
