#pragma once

// The scale of a value axis: ticks on round steps (1, 2 or 5 times a power of ten) never finer
// than the quantity's resolution, and labels with exactly the decimals the step needs, so no
// two labels read alike. Pure: numbers in, numbers and texts out.

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

struct TickStep {
    int mantissa = 1;  // 1, 2 or 5
    int exponent = 0;  // the step is mantissa × 10^exponent
    double value() const;
    // The decimals its multiples need: none for whole steps.
    int decimals() const { return exponent < 0 ? -exponent : 0; }
};

struct ValueScale {
    double low = 0;
    double high = 1;
    TickStep step;
};

// The finest round step that keeps at most mostTicks ticks over a span (at least two) and is
// no finer than 10^-resolutionDecimals.
TickStep StepFor(double span, int resolutionDecimals, int mostTicks);

// The scale that shows every value from low to high: padded by a twentieth, never below zero
// when the values are not, its ends on whole steps.
ValueScale AutoScale(double low, double high, int resolutionDecimals, int mostTicks);

// The scale of a range the operator chose: its ends as they are.
ValueScale FixedScale(double low, double high, int resolutionDecimals, int mostTicks);

// The ticks of a scale, lowest first: every multiple of the step from low to high.
std::vector<double> TicksOf(const ValueScale& scale);

// A tick's label: the value with the step's decimals, never "-0".
std::string TickLabel(double value, TickStep step);

// How many ticks fit a vertical axis of that many pixels with labels of that height.
int TicksThatFit(double axisPixels, double labelPixels);

}  // namespace pelmora
