#pragma once

// An axis of a plot: a range widened to round numbers and the ticks on it, 1, 2 or 5 times
// a power of ten apart.

#include <vector>

namespace pelmora::ctl {

struct PlotAxis {
    double low = 0;
    double high = 1;
    double step = 1;

    std::vector<double> Ticks() const;
    // 0 at low, 1 at high.
    double Fraction(double value) const { return (value - low) / (high - low); }
};

// About `ticks` intervals over [low, high]; an empty range is widened around its value.
PlotAxis NiceAxis(double low, double high, int ticks);

// Decimals that tell the ticks of the axis apart.
int TickDecimals(const PlotAxis& axis);

}  // namespace pelmora::ctl
