#include "ctl/Watch.h"

#include "master/LinkRecovery.h"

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

// A row of the time alone: the loss was told once, when it was found.
Reading Absent(int unit) {
    Reading reading;
    reading.time = std::chrono::system_clock::now();
    reading.unit = unit;
    return reading;
}

// True when a stop signal came before the next round; a sink that must end the watch throws.
// A lost device is tended meanwhile.
bool StoppedBefore(Clock::time_point next, const std::vector<RowSink*>& sinks,
                   StopSignals& stops, LinkRecovery& recovery) {
    for (;;) {
        if (recovery.WaitUntil(stops, std::min(next, Clock::now() + kCheckEvery))) return true;
        for (RowSink* sink : sinks) sink->Check();
        if (Clock::now() >= next) return false;
    }
}

}  // namespace

void RunWatch(LoadSession& session, const std::vector<int>& units, const WatchPlan& plan,
              const std::vector<RowSink*>& sinks, StopSignals& stops,
              const std::function<void(const std::string&)>& note) {
    // The loss itself reaches stderr through the row that found it.
    LinkRecovery recovery(session, [&note](const LinkRecovery::Event& event) {
        if (event.change == LinkRecovery::Change::Back ||
            event.change == LinkRecovery::Change::AnotherDevice) {
            note(event.text);
        }
    });
    const auto start = Clock::now();
    const auto end = plan.duration ? start + *plan.duration : Clock::time_point::max();
    auto next = start;
    for (long rounds = 1;; ++rounds) {
        for (std::size_t i = 0; i < units.size(); ++i) {
            // Silent units make a round long: a stop, and the end of the duration, is seen
            // between units, not only after the round.
            if (i > 0 && stops.WaitUntil(Clock::now())) return;
            if ((rounds > 1 || i > 0) && Clock::now() >= end) return;
            if (plan.reconnect) recovery.Tend();
            const Reading reading = recovery.Down() ? Absent(units[i]) : session.ReadUnit(units[i]);
            for (RowSink* sink : sinks) sink->Write(reading);
            if (const ExchangeError* loss = LinkLoss(reading); loss && !plan.reconnect) {
                throw session.FailureOf(*loss, units[i], "the watch");
            }
        }
        if (plan.count && rounds >= *plan.count) return;
        next += plan.interval;
        const auto now = Clock::now();
        if (next < now) next = now;
        if (plan.reconnect) recovery.Tend();
        // The watch lasts its duration, neither ending at the last round within it nor
        // taking one beyond it.
        if (next >= end) {
            StoppedBefore(end, sinks, stops, recovery);
            return;
        }
        if (StoppedBefore(next, sinks, stops, recovery)) return;
    }
}

}  // namespace pelmora::ctl
