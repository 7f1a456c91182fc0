#pragma once

// Makes the line misbehave on purpose: replies left out, broken, late, or trailed by stray
// bytes.

#include <chrono>
#include <optional>
#include <random>

#include "loadsim/RequestFramer.h"

namespace pelmora::loadsim {

struct FaultOptions {
    double dropChance = 0;
    double corruptChance = 0;
    double strayChance = 0;
    std::chrono::milliseconds delay{0};
};

class FaultInjector {
  public:
    FaultInjector(const FaultOptions& options, std::mt19937_64& random);

    // What goes on the line for a reply; nothing when it is dropped.
    std::optional<Frame> apply(Frame reply);
    std::chrono::milliseconds delay() const { return options.delay; }

  private:
    bool chance(double p);

    FaultOptions options;
    std::mt19937_64& random;
};

}  // namespace pelmora::loadsim
