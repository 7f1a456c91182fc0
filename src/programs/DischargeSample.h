#pragma once

// One sample of a discharge as the guards and the tally see it: seconds since the input
// went on, and what the load measured, when the read succeeded.

#include <optional>

namespace pelmora::ctl {

struct Measured {
    double volts = 0;
    double amps = 0;
    double counterAmpHours = 0;   // the load's capacity counter, as read
    double counterWattHours = 0;  // the load's energy counter, as read
    double temperature1 = 0;
    double temperature2 = 0;
    bool inputOn = true;
};

struct DischargeSample {
    double seconds = 0;
    std::optional<Measured> measured;
};

}  // namespace pelmora::ctl
