#pragma once

// A reading of the load as a run's sample: the measured values and the load's counters.

#include "master/Reading.h"
#include "programs/DischargeSample.h"
#include "programs/DischargeTally.h"

namespace pelmora::ctl {

Reading MeasurementsOnly(const RegisterBlock& block);
Counters CountersOf(const Reading& reading);
DischargeSample SampleOf(const Reading& reading, double seconds);

}  // namespace pelmora::ctl
