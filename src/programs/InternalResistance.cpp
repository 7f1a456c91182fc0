/*
 * Turns readings at two load currents into a DC resistance with a stated uncertainty. EndOfPart
 * averages the tail of each part and rates that mean; TwoCurrentResistance divides the voltage
 * drop by the current rise and weighs the quotient against its uncertainty. A measurement that
 * yields no value is told in the result's why, not thrown.
 */
#include "programs/InternalResistance.h"

#include <algorithm>
#include <cmath>

#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

// The standard uncertainty of the mean of readings in steps of q: their scatter, and the
// steps, which average out only where the scatter is wide enough to dither them.
double MeanUncertainty(double scatter, double q, int n) {
    // Rounding to steps of q has a standard uncertainty of q / √12. At q = 0.1 and n = 20 a
    // scatter of 0 gives 0.029, which more readings would not improve, while a scatter of 0.06
    // gives 0.015.
    const double quantum = q * q / 12;
    const bool dithered = scatter >= q / 2;
    return std::sqrt(scatter * scatter / n + (dithered ? quantum / n : quantum));
}

double Scatter(const std::vector<double>& values, double mean) {
    // A single value would divide by zero below; with 0, MeanUncertainty keeps the full step.
    if (values.size() < 2) return 0;
    double sum = 0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

}  // namespace

std::string MilliohmsText(double ohms) {
    const double milliohms = ohms * 1000;
    return FixedText(milliohms, std::abs(milliohms) < 100 ? 1 : 0) + " mΩ";
}

int ReadingsAtTheEnd(std::size_t readingsInPart) {
    // Integer division: 2 readings give 0, raised to 1; 45 give 15; 90 give 30, cut to 20.
    return std::clamp(static_cast<int>(readingsInPart / 3), 1,
                      static_cast<int>(kMostReadingsAtTheEnd));
}

std::optional<PartEnd> EndOfPart(const std::vector<PulseReading>& part,
                                 std::size_t readingsInPart) {
    if (part.empty()) return std::nullopt;
    // The third is taken of the whole part's count, since the vector may hold only its tail; the
    // second bound keeps part.end() - n inside it.
    const int n = std::min<int>(ReadingsAtTheEnd(readingsInPart), static_cast<int>(part.size()));
    std::vector<double> volts, amps;
    PartEnd end;
    end.readings = n;
    for (auto r = part.end() - n; r != part.end(); ++r) {
        volts.push_back(r->volts);
        amps.push_back(r->amps);
        end.volts += r->volts / n;
        end.amps += r->amps / n;
        end.seconds += r->seconds / n;
    }
    end.voltsUncertainty = MeanUncertainty(Scatter(volts, end.volts), kVoltsResolution, n);
    end.ampsUncertainty = MeanUncertainty(Scatter(amps, end.amps), kAmpsResolution, n);
    return end;
}

PulseResult TwoCurrentResistance(const std::optional<PartEnd>& first,
                                 const std::optional<PartEnd>& second) {
    PulseResult result{first, second, std::nullopt, std::nullopt, std::nullopt, ""};
    if (!first || !second) {
        result.why = std::string("no reading at the end of the ") +
                     (!first ? "first" : "second") + " current";
        return result;
    }
    const double step = second->amps - first->amps;
    // The set currents differ; measured ones this close mean the load did not follow.
    if (step < 0.05) {
        result.why = "the current did not rise: " + FixedText(first->amps, 2) + " A, then " +
                     FixedText(second->amps, 2) + " A";
        return result;
    }
    const double ohms = (first->volts - second->volts) / step;
    const double volts = std::hypot(first->voltsUncertainty, second->voltsUncertainty);
    const double amps = std::hypot(first->ampsUncertainty, second->ampsUncertainty);
    // Both errors are carried through the division: a drop of 0.43 V over 10 A with 0.029 V on
    // each end, the current's share being negligible, gives 43.0 mΩ ± 8.2 mΩ.
    const double uncertainty = 2 * std::hypot(volts, ohms * amps) / step;
    result.uncertaintyOhms = uncertainty;
    const std::string times = " (the means of " + std::to_string(first->readings) + " and " +
                              std::to_string(second->readings) + " readings, " +
                              FixedText(first->seconds, 1) + " s and " +
                              FixedText(second->seconds, 1) + " s into their currents)";
    if (uncertainty >= std::abs(ohms)) {
        // The bound is the far end of the interval: 3 mΩ ± 8.2 mΩ becomes less than 11.2 mΩ, and
        // ohms stays empty.
        result.belowOhms = std::abs(ohms) + uncertainty;
        result.why = "below resolution (< " + MilliohmsText(*result.belowOhms) +
                     " at these currents)" + times;
        return result;
    }
    result.ohms = ohms;
    result.why = "R = " + MilliohmsText(ohms) + " ± " + MilliohmsText(uncertainty) + times;
    return result;
}

}  // namespace pelmora::ctl
