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
    // The longest time over which drawing this current barely changes the source.
    virtual double steadySeconds(double amps) const = 0;
};

// A bench supply at a fixed voltage with a current limit; its leads add a little resistance.
class BenchSupply : public Source {
  public:
    BenchSupply(double volts, double currentLimitAmps);
    SourceState state() const override;
    void drain(double, double) override {}
    double steadySeconds(double) const override { return std::numeric_limits<double>::infinity(); }

  private:
    double volts;
    double currentLimitAmps;
};

}  // namespace pelmora::loadsim
