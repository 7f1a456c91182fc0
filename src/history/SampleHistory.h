#pragma once

// Every reading since the program started, in time order: the newest day at full resolution,
// older readings thinned to the extremes of short intervals, so memory stays bounded however
// long the console runs. Pure: fed samples, no clock, no widget.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "history/Sample.h"

namespace pelmora {

class SampleHistory {
  public:
    struct Bounds {
        // A day of measurement replies, one every 1.2 s.
        std::size_t fullResolution = 72'000;
        // Samples older than the newest fullResolution ones go in runs of this many, each
        // reduced to its two extremes.
        std::size_t thinRun = 6;
        // When the thinned samples reach this many, runs of four of them are reduced to two.
        std::size_t thinnedCapacity = 150'000;
    };

    SampleHistory() = default;
    explicit SampleHistory(Bounds bounds);

    // Amortised constant time. A sample earlier than the newest one is stamped with the
    // newest time, so the history stays in time order.
    void Append(Sample sample);

    std::size_t size() const { return thinned_.size() + recent_.size(); }
    bool empty() const { return size() == 0; }
    // Oldest first; the thinned samples come before the full-resolution ones.
    const Sample& operator[](std::size_t i) const {
        return i < thinned_.size() ? thinned_[i] : recent_[i - thinned_.size()];
    }
    const Sample& back() const { return recent_.back(); }
    // The first this many samples are thinned: each pair after the other holds one stretch's
    // extremes, at its first and its last time.
    std::size_t thinnedCount() const { return thinned_.size(); }

    // The index of the first sample at or after timeMs; size() when there is none.
    std::size_t FirstAtOrAfter(std::int64_t timeMs) const;
    // The index of the sample closest in time to timeMs; size() when the history is empty.
    std::size_t Nearest(std::int64_t timeMs) const;

  private:
    void thinOldestRun();
    void compactThinned();

    Bounds bounds_;
    std::deque<Sample> thinned_;
    std::deque<Sample> recent_;
};

}  // namespace pelmora
