#pragma once

// A 12 V lead-acid battery, full at start: its voltage at rest falls with the charge drawn,
// slowly through most of it, then at a knee near the end and steeply once it is empty; under
// load it sags further by the current through its internal resistance.

#include "loadsim/Source.h"

namespace pelmora::loadsim {

struct BatteryRating {
    double capacityAh = 20.0;
    double resistanceOhms = 0.05;
};

// The open-circuit voltage when this fraction of the capacity has been drawn (0 full, 1 empty);
// 0 V once nothing more can be had.
double RestingVolts(double drawnFraction);

// What a full battery gives at a constant current until the voltage at its terminals falls to
// the cutoff: the charge and the energy delivered to the load. Nothing when it starts below.
struct HeldCharge {
    double ampHours = 0;
    double wattHours = 0;
};
HeldCharge HeldAboveCutoff(const BatteryRating& battery, double amps, double cutoffVolts);

class Battery : public Source {
  public:
    explicit Battery(const BatteryRating& rating);
    SourceState state() const override;
    void drain(double amps, double seconds) override;
    double steadySeconds(double amps) const override;
    double drawnFraction() const { return drawnAs / capacityAs; }

  private:
    double capacityAs;
    double resistanceOhms;
    double drawnAs = 0;
};

}  // namespace pelmora::loadsim
