#pragma once

// What the readings say over a stretch of time: per quantity the lowest, highest and mean
// reading, and the charge and energy that flowed, integrated between joined readings only, so
// a gap in the readings is left out rather than guessed. Pure: fed the history and two times.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "history/Quantity.h"
#include "history/SampleHistory.h"

namespace pelmora {

struct QuantityStatistics {
    double lowest = 0;
    double highest = 0;
    double mean = 0;  // of the readings, each counted once
};

struct SpanStatistics {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    std::size_t readings = 0;  // within the stretch, its ends included
    std::array<QuantityStatistics, kQuantities.size()> quantities{};
    double chargeMah = 0;  // ∫ I dt
    double energyWh = 0;   // ∫ V·I dt
    // The time of the stretch not integrated: between readings not joined, and before the
    // first or after the last reading.
    std::int64_t gapMs = 0;
    // Some readings of the stretch were thinned: lowest and highest hold, the mean and the
    // integrals are those of the extremes kept.
    bool thinned = false;
};

// The statistics of a stretch kept up to date as readings come: each update takes only the
// readings that came since, unless thinning has reached into the stretch, which changes the
// readings held there; then it starts over.
class SpanTally {
  public:
    SpanTally(std::int64_t fromMs, std::int64_t toMs);

    void Update(const SampleHistory& history);
    SpanStatistics Result() const;
    std::int64_t fromMs() const { return fromMs_; }
    std::int64_t toMs() const { return toMs_; }

  private:
    void take(const Sample& sample, bool thinned);

    std::int64_t fromMs_;
    std::int64_t toMs_;
    std::optional<Sample> previous_;  // the last reading taken
    std::size_t thinnedSeen_ = 0;
    bool done_ = false;  // a reading after the stretch was taken: nothing later counts
    SpanStatistics sums_;
    std::array<double, kQuantities.size()> totals_{};
    double ampereMs_ = 0;
    double wattMs_ = 0;
    std::int64_t coveredMs_ = 0;
};

// The statistics of the readings from fromMs to toMs (either order).
SpanStatistics StatisticsOf(const SampleHistory& history, std::int64_t fromMs, std::int64_t toMs);

}  // namespace pelmora
