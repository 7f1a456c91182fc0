#pragma once

// The two temperature sensors: the heat sink and the power stage, each following the
// dissipated power with its own lag.

#include <array>

namespace pelmora::loadsim {

class Thermal {
  public:
    static constexpr double kAmbientCelsius = 25.0;

    void advance(double watts, double seconds);
    double celsius(int sensor) const { return sensors[sensor].celsius; }

  private:
    struct Sensor {
        double kelvinPerWatt;
        double timeConstantSeconds;
        double celsius = kAmbientCelsius;
    };
    std::array<Sensor, 2> sensors{{{0.06, 90.0}, {0.08, 25.0}}};
};

}  // namespace pelmora::loadsim
