#pragma once

// The DC internal resistance by the two-current method: the voltage and current at the end of
// a part at I1 and of a part at I2 > I1, R = (V1 - V2) / (I2 - I1).

#include <optional>
#include <string>

namespace pelmora::ctl {

struct PulseReading {
    double volts = 0;
    double amps = 0;
};

struct PulseResult {
    std::optional<PulseReading> first;
    std::optional<PulseReading> second;
    std::optional<double> ohms;
    // What the load's 0.1 V steps leave uncertain: two readings each within half a step.
    std::optional<double> resolutionOhms;
    std::string why;  // "R = 43.2 mΩ (±2.1 mΩ)", or why none could be had
};

// The voltage register's step.
inline constexpr double kVoltsResolution = 0.1;

PulseResult TwoCurrentResistance(const std::optional<PulseReading>& first,
                                 const std::optional<PulseReading>& second);

// "43.2 mΩ"
std::string MilliohmsText(double ohms);

}  // namespace pelmora::ctl
