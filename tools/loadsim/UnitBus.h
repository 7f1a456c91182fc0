#pragma once

// The units on one line, each its own load on its own source, set up as the command line says.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "loadsim/Options.h"
#include "loadsim/SimulatedUnit.h"

namespace pelmora::loadsim {

class UnitBus {
  public:
    // Throws OptionError for a start state a load refuses.
    UnitBus(const Options& options, Meter& meter);

    // The unit that a request is for, when the request is whole and its CRC holds.
    SimulatedUnit* addressedBy(std::span<const std::uint8_t> request);
    // Simulated time passes for every load on the line alike.
    void advance(double seconds);

  private:
    std::vector<std::unique_ptr<SimulatedUnit>> units;
    std::optional<double> tripAfterSeconds;
};

}  // namespace pelmora::loadsim
