/*
 * Turns a true operating point into the readings the meters show: noise is added first, then the
 * calibration is applied, and a negative result becomes 0.
 */
#include "loadsim/Meter.h"

#include <algorithm>

namespace pelmora::loadsim {
namespace {

// Standard deviations in volts and amperes at noise scale 1.
constexpr double kVoltsSigma = 0.03;
constexpr double kAmpsSigma = 0.004;

// With coefficient 1010 and offset 32778, 12 V reads 12 × 1.010 + 0.010 = 12.13 V.
double Calibrated(double value, std::uint16_t offset, std::uint16_t coefficient) {
    const double shift = (static_cast<double>(offset) - Calibration::kZeroOffset) / 1000.0;
    return value * coefficient / 1000.0 + shift;
}

}  // namespace

Meter::Meter(std::mt19937_64& random, double noiseScale) : random(random), noiseScale(noiseScale) {}

double Meter::noise(double sigma) {
    // A normal distribution needs a positive deviation; returning here also leaves the shared
    // generator untouched.
    if (noiseScale <= 0) return 0;
    return std::normal_distribution<double>(0.0, sigma * noiseScale)(random);
}

OperatingPoint Meter::measure(const OperatingPoint& truth, bool inputOn,
                              const Calibration& calibration) {
    const double volts = Calibrated(truth.volts + noise(kVoltsSigma), calibration.voltsOffset,
                                    calibration.voltsCoefficient);
    if (!inputOn) {
        return {std::max(0.0, volts), 0.0};
    }
    const double amps = Calibrated(truth.amps + noise(kAmpsSigma), calibration.ampsOffset,
                                   calibration.ampsCoefficient);
    return {std::max(0.0, volts), std::max(0.0, amps)};
}

}  // namespace pelmora::loadsim
