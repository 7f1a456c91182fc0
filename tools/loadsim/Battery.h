#pragma once

// A battery, full at start unless told otherwise: its voltage at rest falls with the charge
// drawn, slowly through most of it, then at a knee near the end and steeply once it is empty.
// Under load it sags at once by the current through its ohmic resistance R0, and further as
// the polarisation across one RC pair (R1 parallel to C1) builds up with time constant R1·C1;
// after the current stops that part relaxes with the same time constant.

#include "loadsim/Source.h"

namespace pelmora::loadsim {

enum class Chemistry { LeadAcid, LithiumIon };

struct BatteryRating {
    double capacityAh = 20.0;
    double resistanceOhms = 0.05;  // R0
    Chemistry chemistry = Chemistry::LeadAcid;
    int cells = 6;  // in series
    double r1Ohms = 0;
    double c1Farads = 0;
    double drawnAtStart = 0;  // fraction of the capacity already gone
};

// A 12 V lead-acid battery's open-circuit voltage when this fraction of the capacity has been
// drawn (0 full, 1 empty); 0 V once nothing more can be had.
double RestingVolts(double drawnFraction);
double RestingVolts(const BatteryRating& battery, double drawnFraction);

// What a full battery gives at a constant current until the voltage at its terminals falls to
// the cutoff, the polarisation settled: the charge and the energy delivered to the load.
// Nothing when it starts below.
struct HeldCharge {
    double ampHours = 0;
    double wattHours = 0;
};
HeldCharge HeldAboveCutoff(const BatteryRating& battery, double amps, double cutoffVolts);

// The resistance a two-current measurement finds on this battery, relaxed at the start: i1
// for t1 seconds, then i2 for t2 seconds, (V1 - V2) / (i2 - i1) from the voltage at the end
// of each. The open-circuit voltage's own fall over so short a time is left out.
double TwoCurrentOhms(const BatteryRating& battery, double i1, double t1, double i2, double t2);

class Battery : public Source {
  public:
    explicit Battery(const BatteryRating& rating);
    SourceState state() const override;
    void drain(double amps, double seconds) override;
    double steadySeconds(double amps) const override;
    double drawnFraction() const { return drawnAs / capacityAs; }
    double polarisationVolts() const { return polarisation; }

  private:
    BatteryRating rating;
    double capacityAs;
    double drawnAs = 0;
    double polarisation = 0;  // across the RC pair
};

}  // namespace pelmora::loadsim
