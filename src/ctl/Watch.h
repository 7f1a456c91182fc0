#pragma once

// The polling loop of watch: a reading every interval, handed to every sink, until a count,
// a duration or a stop signal.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "master/LoadSession.h"
#include "records/RowSink.h"
#include "master/StopSignals.h"

namespace pelmora::ctl {

struct WatchPlan {
    std::chrono::nanoseconds interval = std::chrono::seconds(1);
    std::optional<long> count;
    std::optional<std::chrono::nanoseconds> duration;
    // A lost device is reopened once a second, rows going on empty meanwhile; without, the
    // first loss ends the watch.
    bool reconnect = true;
};

// A round reads each unit in turn, one request in flight at a time; --count counts rounds.
// Rounds start on a fixed grid from the first one; one that would fall in a past slot
// starts at once instead of bunching. A lost device ends the watch with its failure unless
// the plan reconnects; note hears of its return.
void RunWatch(LoadSession& session, const std::vector<int>& units, const WatchPlan& plan,
              const std::vector<RowSink*>& sinks, StopSignals& stops,
              const std::function<void(const std::string&)>& note);

}  // namespace pelmora::ctl
