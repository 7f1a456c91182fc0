#pragma once

// The words at the end of a discharge: why it stopped, how long it ran, what was drawn by
// the load's counters and by our own integral, the voltages and the highest temperature.

#include <string>

#include "programs/DischargeTally.h"

namespace pelmora::ctl {

std::string SummaryText(const DischargeTally& tally, const std::string& stopped);

// One line for the plot's title.
std::string SummaryTitle(const DischargeTally& tally, const std::string& what);

// "49 mAh", "1.2 mAh": whole milliampere-hours once there are enough of them.
std::string MilliampHoursText(double ampHours);
std::string WattHoursText(double wattHours);

}  // namespace pelmora::ctl
