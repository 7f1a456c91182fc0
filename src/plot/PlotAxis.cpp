/*
 * Chooses round axis ranges: NiceAxis takes the first of 1, 2, 5 or 10 times a power of ten that
 * is no smaller than the range divided by the wanted ticks, then moves both ends outwards to
 * multiples of it.
 */
#include "plot/PlotAxis.h"

#include <algorithm>
#include <cmath>

namespace pelmora::ctl {

PlotAxis NiceAxis(double low, double high, int ticks) {
    if (!(high > low)) {
        const double pad = std::max(std::fabs(low) * 0.1, 0.5);
        low -= pad;
        high += pad;
    }
    const double rough = (high - low) / std::max(ticks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (power * factor >= rough) {
            step = power * factor;
            break;
        }
    }
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

std::vector<double> PlotAxis::Ticks() const {
    std::vector<double> ticks;
    const int count = static_cast<int>(std::lround((high - low) / step));
    // Multiplied out from low rather than summed, so rounding errors do not build up.
    for (int i = 0; i <= count; ++i) ticks.push_back(low + i * step);
    return ticks;
}

int TickDecimals(const PlotAxis& axis) {
    // A step of 0.5 has the logarithm -0.30, floor -1, so one decimal; 20 gives none. The small
    // addend keeps a logarithm a hair under a whole number from adding a digit.
    return std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
}

}  // namespace pelmora::ctl
