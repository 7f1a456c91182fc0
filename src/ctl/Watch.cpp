#include "ctl/Watch.h"

namespace pelmora::ctl {

namespace {

const ExchangeError* LinkLoss(const Reading& reading) {
    for (const auto* error : {&reading.settingsError, &reading.measurementsError}) {
        if (*error && (*error)->kind == ExchangeFailure::LinkLost) return &**error;
    }
    return nullptr;
}

}  // namespace

void RunWatch(LoadSession& session, const std::vector<int>& units, const WatchPlan& plan,
              const std::vector<RowSink*>& sinks, StopSignals& stops) {
    using Clock = std::chrono::steady_clock;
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
        if (stops.WaitUntil(next)) return;
    }
}

}  // namespace pelmora::ctl
