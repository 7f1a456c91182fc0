/*
 * Keeps samples in two deques read as one sequence: thinned_ holds the older part, recent_ the
 * newer. Append fills recent_; when that is a whole run over its bound, the oldest run is reduced
 * and moved to the back of thinned_, which is compacted in turn when it reaches its capacity. The
 * searches are binary and depend on the time order that Append enforces.
 */
#include "history/SampleHistory.h"

#include <algorithm>

#include "history/Extremes.h"

namespace pelmora {
namespace {

// An even number, so that a run takes in whole pairs and never splits a stretch: two neighbouring
// stretches become one.
constexpr std::size_t kCompactRun = 4;

void AppendReduced(std::deque<Sample>& to, const Extremes& reduced) {
    to.insert(to.end(), reduced.samples.begin(),
              reduced.samples.begin() + static_cast<std::ptrdiff_t>(reduced.count));
}

}  // namespace

SampleHistory::SampleHistory(Bounds bounds) : bounds_(bounds) {
    // Thinned samples go in pairs, one per stretch.
    bounds_.thinRun = std::max<std::size_t>(bounds_.thinRun, 2);
}

void SampleHistory::Append(Sample sample) {
    if (!recent_.empty()) sample.timeMs = std::max(sample.timeMs, recent_.back().timeMs);
    recent_.push_back(sample);
    // With the default bounds the 72,006th sample sets this off; six leave and 72,000 stay.
    if (recent_.size() >= bounds_.fullResolution + bounds_.thinRun) thinOldestRun();
}

void SampleHistory::thinOldestRun() {
    const auto runEnd = recent_.begin() + static_cast<std::ptrdiff_t>(bounds_.thinRun);
    AppendReduced(thinned_, ReduceToExtremes(recent_.begin(), runEnd));
    recent_.erase(recent_.begin(), runEnd);
    if (thinned_.size() >= bounds_.thinnedCapacity) compactThinned();
}

// Halves the thinned samples: older readings get coarser the longer the console runs.
void SampleHistory::compactThinned() {
    std::deque<Sample> compacted;
    for (auto run = thinned_.begin(); run != thinned_.end();) {
        const auto runEnd =
            run + std::min<std::ptrdiff_t>(kCompactRun, std::distance(run, thinned_.end()));
        AppendReduced(compacted, ReduceToExtremes(run, runEnd));
        run = runEnd;
    }
    thinned_.swap(compacted);
}

std::size_t SampleHistory::FirstAtOrAfter(std::int64_t timeMs) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if ((*this)[mid].timeMs < timeMs) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

std::size_t SampleHistory::Nearest(std::int64_t timeMs) const {
    const std::size_t after = FirstAtOrAfter(timeMs);
    // Index 0 means either an empty history or a time no later than the first sample; comparing
    // with size() tells them apart.
    if (after == 0) return after == size() ? size() : 0;
    if (after == size()) return size() - 1;
    const std::int64_t toAfter = (*this)[after].timeMs - timeMs;
    const std::int64_t toBefore = timeMs - (*this)[after - 1].timeMs;
    // A tie goes to the earlier sample: between 1000 and 2000, a time of 1500 picks 1000.
    return toBefore <= toAfter ? after - 1 : after;
}

}  // namespace pelmora
