#pragma once

// What feeds the load: an open-circuit voltage behind an internal resistance, with a current
// limit, drained by the charge the load takes.

#include <limits>

namespace pelmora::loadsim {

struct SourceState {
    double openCircuitVolts = 0;
    double resistanceOhms = 0;
    double currentLimitAmps = std::numeric_limits<double>::infinity();
};

class Source {
  public:
    virtual ~Source() = default;
    virtual SourceState state() const = 0;
    virtual void drain(double amps, double seconds) = 0;
};

// A lead-acid battery, full at start, whose open-circuit voltage falls with its charge.
class Battery : public Source {
  public:
    Battery(double capacityAh, double resistanceOhms);
    SourceState state() const override;
    void drain(double amps, double seconds) override;
    double stateOfCharge() const { return remainingAs / capacityAs; }

  private:
    double capacityAs;
    double remainingAs;
    double resistanceOhms;
};

// A bench supply at a fixed voltage with a current limit; its leads add a little resistance.
class BenchSupply : public Source {
  public:
    BenchSupply(double volts, double currentLimitAmps);
    SourceState state() const override;
    void drain(double, double) override {}

  private:
    double volts;
    double currentLimitAmps;
};

}  // namespace pelmora::loadsim
