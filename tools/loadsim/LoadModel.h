#pragma once

// The simulated load on its source, advanced through time: regulation, discharge, heating and
// the counters that run while the input is on.

#include <memory>

#include "loadsim/OperatingPoint.h"
#include "loadsim/Source.h"
#include "loadsim/Thermal.h"

namespace pelmora::loadsim {

struct LoadSettings {
    RegulationMode mode = RegulationMode::CC;
    bool inputOn = false;
    SetValues set;
};

class LoadModel {
  public:
    explicit LoadModel(std::unique_ptr<Source> source);

    void advance(double seconds);
    OperatingPoint point() const;

    LoadSettings settings;

    double celsius(int sensor) const { return thermal.celsius(sensor); }
    double capacityMah() const { return capacityMahTotal; }
    double energyWh() const { return energyWhTotal; }
    double runningSeconds() const { return runningSecondsTotal; }

  private:
    void step(const OperatingPoint& p, double seconds);

    std::unique_ptr<Source> source;
    Thermal thermal;
    double capacityMahTotal = 0;
    double energyWhTotal = 0;
    double runningSecondsTotal = 0;
};

}  // namespace pelmora::loadsim
