#pragma once

// The DC internal resistance by the two-current method: the voltage and current at the end of
// a part at I1 and of a part at I2 > I1, R = (V1 - V2) / (I2 - I1). Each end is the mean of
// the part's last readings, whose scatter (the meter's noise dithers the voltage's 0.1 V
// steps) and steps together make the stated uncertainty; a value not above it is no value.

#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct PulseReading {
    double volts = 0;
    double amps = 0;
    double seconds = 0;  // since its part began
};

// The end of a part: the mean of its last readings.
struct PartEnd {
    double volts = 0;
    double amps = 0;
    double seconds = 0;  // the readings' mean time since the part began
    int readings = 0;
    double voltsUncertainty = 0;  // standard, of the mean
    double ampsUncertainty = 0;
};

struct PulseResult {
    std::optional<PartEnd> first;
    std::optional<PartEnd> second;
    // The resistance, when its uncertainty is below it; else below resolution.
    std::optional<double> ohms;
    // Expanded (two standard uncertainties), from the steps and the scatter of both ends.
    std::optional<double> uncertaintyOhms;
    // Below resolution: the resistance is less than this at these currents.
    std::optional<double> belowOhms;
    std::string why;  // "R = 43.2 mΩ ± 2.1 mΩ ...", or why none could be had
};

// The voltage and current registers' steps.
inline constexpr double kVoltsResolution = 0.1;
inline constexpr double kAmpsResolution = 0.01;

// How many of a part's last readings make its end: a third of those it holds, 1 to 20.
inline constexpr std::size_t kMostReadingsAtTheEnd = 20;
int ReadingsAtTheEnd(std::size_t readingsInPart);

// The end of a part of so many readings, from its last ones (at least kMostReadingsAtTheEnd
// of them, or all).
std::optional<PartEnd> EndOfPart(const std::vector<PulseReading>& last,
                                 std::size_t readingsInPart);

PulseResult TwoCurrentResistance(const std::optional<PartEnd>& first,
                                 const std::optional<PartEnd>& second);

// "43.2 mΩ"
std::string MilliohmsText(double ohms);

}  // namespace pelmora::ctl
