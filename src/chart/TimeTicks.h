#pragma once

// The ticks of the time axis: on round times of the local clock (10 s, 1 min, 5 min, 1 h,
// a day ...), each labelled with the time it stands for, and with the date at the first tick
// and wherever the view crosses midnight. Pure: the caller gives the offset of local time.

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

struct TimeTick {
    std::int64_t timeMs;  // since the epoch
    std::string label;
};

// The round step in milliseconds that keeps at most mostTicks ticks over widthMs.
std::int64_t TimeStepFor(std::int64_t widthMs, int mostTicks);

// The ticks from fromMs to toMs; local time is UTC plus offsetMs.
std::vector<TimeTick> TimeTicksFor(std::int64_t fromMs, std::int64_t toMs, std::int64_t offsetMs,
                                   int mostTicks);

// How many time labels fit a horizontal axis of that many pixels, labels that wide.
int TimeTicksThatFit(double axisPixels, double labelPixels);

}  // namespace pelmora
