#pragma once

// What a program has drawn so far, over all its steps: the load's counters summed from
// sample to sample (they may be cleared whenever the input goes on) and our own integral of
// I and V·I; the larger of the two counts for the charge, as in a discharge, and for the
// energy our integral or the voltage times the charge, never the load's whole watt-hours.

#include <algorithm>
#include <optional>
#include <vector>

#include "plot/DischargePlot.h"
#include "programs/DischargeSample.h"
#include "programs/DischargeTally.h"

namespace pelmora::ctl {

class ProgramTally {
  public:
    explicit ProgramTally(Counters atStart) : previous(atStart) {}

    void Add(const DischargeSample& sample);
    // The counters read once the input is off at the end.
    void AddCounters(const Counters& now);
    // The input went off at the end, this many seconds into the run.
    void Finish(double seconds) { endSeconds = std::max(endSeconds, seconds); }

    double AmpHours() const;
    double WattHours() const;
    Counters CounterDrawn() const { return counted; }
    Counters Integral() const;
    std::optional<double> HighestTemperature() const { return highestTemperature; }
    // The run's time: to the off at the end, or to the last sample, read or not.
    double Seconds() const { return endSeconds; }
    const std::vector<PlotPoint>& Points() const { return points; }

  private:
    Counters previous;
    Counters counted;
    std::optional<PlotPoint> last;
    std::optional<double> highestTemperature;
    double ampSeconds = 0;
    double wattSeconds = 0;
    // The voltage times each sample's share of the charge: energy that keeps to the counter's
    // charge where the counter's whole watt-hours are too coarse.
    double voltAmpHours = 0;
    double endSeconds = 0;
    std::vector<PlotPoint> points;
};

}  // namespace pelmora::ctl
