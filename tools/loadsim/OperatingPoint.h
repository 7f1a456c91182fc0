#pragma once

// Where the load's regulation meets the source: the voltage at the terminals and the current
// drawn, within the load's ratings and what the source can give.

#include "loadsim/Source.h"
#include "protocol/RegisterMap.h"

namespace pelmora::loadsim {

struct SetValues {
    double volts = 10.0;
    double amps = 1.0;
    double watts = 10.0;
    double ohms = 10.0;
};

struct OperatingPoint {
    double volts = 0;
    double amps = 0;
};

// With the input on; with it off the point is the source's open-circuit voltage at no current.
OperatingPoint SolveOperatingPoint(RegulationMode mode, const SetValues& set,
                                   const SourceState& source);

}  // namespace pelmora::loadsim
