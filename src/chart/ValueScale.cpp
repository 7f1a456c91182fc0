#include "chart/ValueScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace pelmora {
namespace {

constexpr std::array<int, 3> kMantissas{1, 2, 5};

// A tick lying within a thousandth of a step of a bound counts as on it: the bounds are
// doubles that went through a division.
constexpr double kOnBound = 1e-3;

double Pow10(int exponent) {
    return std::pow(10.0, exponent);
}

ValueScale Padded(double low, double high) {
    if (low > high) std::swap(low, high);
    const double pad = high > low ? (high - low) / 20 : std::max(std::abs(high) / 20, 0.0);
    return {low >= 0 ? std::max(0.0, low - pad) : low - pad, high + pad, {}};
}

}  // namespace

double TickStep::value() const {
    return mantissa * Pow10(exponent);
}

TickStep StepFor(double span, int resolutionDecimals, int mostTicks) {
    const int intervals = std::max(mostTicks, 2) - 1;
    const double wanted = std::max(span / intervals, Pow10(-resolutionDecimals));
    int exponent = static_cast<int>(std::floor(std::log10(wanted)));
    for (;; ++exponent) {
        for (int mantissa : kMantissas) {
            const TickStep step{mantissa, exponent};
            // The resolution itself is a step even when the division lands a hair above it.
            if (step.value() >= wanted * (1 - 1e-9) && exponent >= -resolutionDecimals) {
                return step;
            }
        }
    }
}

ValueScale AutoScale(double low, double high, int resolutionDecimals, int mostTicks) {
    ValueScale scale = Padded(low, high);
    // Rounding the ends out to whole steps adds up to two intervals.
    scale.step = StepFor(scale.high - scale.low, resolutionDecimals, std::max(mostTicks - 2, 2));
    const double step = scale.step.value();
    scale.low = std::floor(scale.low / step + kOnBound) * step;
    scale.high = std::ceil(scale.high / step - kOnBound) * step;
    if (scale.high <= scale.low) scale.high = scale.low + step;
    return scale;
}

ValueScale FixedScale(double low, double high, int resolutionDecimals, int mostTicks) {
    if (low > high) std::swap(low, high);
    return {low, high, StepFor(high - low, resolutionDecimals, mostTicks)};
}

std::vector<double> TicksOf(const ValueScale& scale) {
    const double step = scale.step.value();
    std::vector<double> ticks;
    const auto first = static_cast<std::int64_t>(std::ceil(scale.low / step - kOnBound));
    const auto last = static_cast<std::int64_t>(std::floor(scale.high / step + kOnBound));
    for (std::int64_t k = first; k <= last; ++k) ticks.push_back(static_cast<double>(k) * step);
    return ticks;
}

std::string TickLabel(double value, TickStep step) {
    // Whole multiples of the step, counted in its last decimal, print exactly.
    const double unit = Pow10(-step.decimals());
    const double rounded = std::round(value / unit) * unit;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", step.decimals(), rounded == 0 ? 0.0 : rounded);
    return text.data();
}

int TicksThatFit(double axisPixels, double labelPixels) {
    // A label and as much space again between two.
    return std::max(2, static_cast<int>(axisPixels / (2 * std::max(labelPixels, 1.0))) + 1);
}

}  // namespace pelmora
