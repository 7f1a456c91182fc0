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

void RunWatch(LoadSession& session, int unit, const WatchPlan& plan,
              const std::vector<RowSink*>& sinks, StopSignals& stops) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto next = start;
    for (long rows = 1;; ++rows) {
        const Reading reading = session.ReadUnit(unit);
        for (RowSink* sink : sinks) sink->Write(reading);
        if (const ExchangeError* loss = LinkLoss(reading)) {
            throw session.FailureOf(*loss, unit, "the watch");
        }
        if (plan.count && rows >= *plan.count) return;
        next += plan.interval;
        const auto now = Clock::now();
        if (next < now) next = now;
        if (plan.duration && next - start >= *plan.duration) return;
        if (stops.WaitUntil(next)) return;
    }
}

}  // namespace pelmora::ctl
