#pragma once

// The load's voltmeter and ammeter: calibration applied to the true values, plus a little
// noise.

#include <cstdint>
#include <random>

#include "loadsim/OperatingPoint.h"

namespace pelmora::loadsim {

// Raw register values. An offset counts millivolts or milliamperes from a zero at mid-scale
// (32768); a coefficient counts thousandths (1000 is ×1.000).
struct Calibration {
    static constexpr std::uint16_t kZeroOffset = 32768;
    static constexpr std::uint16_t kUnitCoefficient = 1000;

    std::uint16_t voltsOffset = kZeroOffset;
    std::uint16_t voltsCoefficient = kUnitCoefficient;
    std::uint16_t ampsOffset = kZeroOffset;
    std::uint16_t ampsCoefficient = kUnitCoefficient;
};

class Meter {
  public:
    // noiseScale 1 is the usual noise, 0 none.
    Meter(std::mt19937_64& random, double noiseScale);

    // No current flows with the input off, so the ammeter then reads an exact zero.
    OperatingPoint measure(const OperatingPoint& truth, bool inputOn,
                           const Calibration& calibration);

  private:
    double noise(double sigma);

    std::mt19937_64& random;
    double noiseScale;
};

}  // namespace pelmora::loadsim
