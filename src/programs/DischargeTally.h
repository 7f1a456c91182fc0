#pragma once

// What a discharge has drawn so far, two ways: the difference of the load's own counters
// since the start, and our own integral of I and of V·I over time between the samples.

#include <optional>
#include <vector>

#include "programs/DischargeSample.h"
#include "plot/DischargePlot.h"

namespace pelmora::ctl {

struct Counters {
    double ampHours = 0;
    double wattHours = 0;
};

class DischargeTally {
  public:
    // The counters read before the input went on.
    explicit DischargeTally(Counters atStart) : start(atStart) {}

    void Add(const DischargeSample& sample);
    // The input went off at this time: the last sample's current is taken to hold until then.
    void Finish(double seconds, const std::optional<Counters>& atEnd);

    // The charge: the larger of the two ways, so that a limit holds by whichever reaches it
    // first. The energy: the larger of our integral and the voltage times the charge drawn;
    // never the load's whole watt-hours, which may stand a whole Wh ahead.
    double DrawnAmpHours() const;
    double DrawnWattHours() const;

    Counters CounterDrawn() const;
    Counters Integral() const;
    std::optional<double> StartVolts() const { return startVolts; }
    std::optional<double> EndVolts() const {
        return last ? std::optional(last->volts) : std::nullopt;
    }
    // Energy over charge: the mean the battery delivered at; the plain mean of the samples
    // while nothing has been drawn yet.
    std::optional<double> MeanVolts() const;
    std::optional<double> HighestTemperature() const { return highestTemperature; }
    double Seconds() const { return endSeconds; }
    const std::vector<PlotPoint>& Points() const { return points; }

  private:
    Counters start;
    std::optional<Counters> latestCounters;
    std::optional<PlotPoint> last;
    std::optional<double> startVolts;
    std::optional<double> highestTemperature;
    double ampSeconds = 0;
    double wattSeconds = 0;
    double voltAmpHours = 0;  // the voltage times each sample's share of the charge
    double voltSum = 0;
    int voltCount = 0;
    double endSeconds = 0;
    bool finished = false;
    std::vector<PlotPoint> points;
};

// A counter that went down was cleared by the load when its input went on: it counts from 0.
double CounterDifference(double atStart, double now);

}  // namespace pelmora::ctl
