#pragma once

// How long until the voltage reaches the cutoff, from a straight line through the recent
// samples; only while the voltage is falling.

#include <deque>
#include <optional>

namespace pelmora::ctl {

class CutoffEstimate {
  public:
    CutoffEstimate(double cutoffVolts, double windowSeconds)
        : cutoff(cutoffVolts), window(windowSeconds) {}

    void Add(double seconds, double volts);
    // Seconds from the latest sample; nullopt while the voltage does not fall or too few
    // samples lie in the window to tell, 0 once it is at the cutoff.
    std::optional<double> SecondsLeft() const;

  private:
    struct Point {
        double seconds;
        double volts;
    };
    double cutoff;
    double window;
    std::deque<Point> points;
};

}  // namespace pelmora::ctl
