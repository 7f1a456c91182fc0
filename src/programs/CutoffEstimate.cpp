/*
 * Fits a least-squares line through a sliding window of voltage samples and extends it down to the
 * cutoff. Add takes the samples in time order, and SecondsLeft refits the points held on each
 * call.
 */
#include "programs/CutoffEstimate.h"

namespace pelmora::ctl {

namespace {

constexpr std::size_t kFewestPoints = 5;
// Beyond a day the line says nothing about a battery's knee.
constexpr double kLongestEstimate = 24 * 3600;

}  // namespace

void CutoffEstimate::Add(double seconds, double volts) {
    points.push_back({seconds, volts});
    // The count wins over the window: with samples 30 s apart and a 60 s window, five points
    // spanning 120 s stay.
    while (points.size() > kFewestPoints &&
           points.back().seconds - points.front().seconds > window) {
        points.pop_front();
    }
}

std::optional<double> CutoffEstimate::SecondsLeft() const {
    if (points.size() < kFewestPoints) return std::nullopt;
    const double n = static_cast<double>(points.size());
    double sumT = 0, sumV = 0;
    for (const Point& p : points) {
        sumT += p.seconds;
        sumV += p.volts;
    }
    const double meanT = sumT / n, meanV = sumV / n;
    double covariance = 0, variance = 0;
    for (const Point& p : points) {
        covariance += (p.seconds - meanT) * (p.volts - meanV);
        variance += (p.seconds - meanT) * (p.seconds - meanT);
    }
    // Points that all share one time would otherwise divide by zero below.
    if (variance <= 0) return std::nullopt;
    const double slope = covariance / variance;
    const double now = points.back().seconds;
    const double voltsNow = meanV + slope * (now - meanT);
    // Tested before the slope, so a flat line already at the cutoff gives 0 and not nullopt.
    if (voltsNow <= cutoff) return 0.0;
    if (slope >= 0) return std::nullopt;
    // With the line at 11.5 V, a cutoff of 11.0 V and a slope of -0.001 V/s, 500 s are left.
    const double left = (voltsNow - cutoff) / -slope;
    if (left > kLongestEstimate) return std::nullopt;
    return left;
}

}  // namespace pelmora::ctl
