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
    auto next = start;
    for (long rounds = 1;; ++rounds) {
        for (std::size_t i = 0; i < units.size(); ++i) {
            // Silent units make a round long: a stop is seen between units, not only after it.
            if (i > 0 && stops.WaitUntil(Clock::now())) return;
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
        if (plan.duration && next - start >= *plan.duration) return;
        if (StoppedBefore(next, sinks, stops)) return;
    }
}

}  // namespace pelmora::ctl
