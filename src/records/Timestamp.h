#pragma once

// Times as pelmora-ctl writes them: ISO 8601 in local time with its UTC offset.

#include <chrono>
#include <string>

namespace pelmora::ctl {

// "2024-05-06T14:03:21.250+02:00"
std::string TimestampText(std::chrono::system_clock::time_point time);

// "2024-05-06T14:03:21+02:00", for records that a person dates rather than times.
std::string TimestampSecondsText(std::chrono::system_clock::time_point time);

// "1:02:03" for an hour, two minutes and three seconds; whole seconds.
std::string ElapsedText(std::chrono::steady_clock::duration elapsed);
std::string ElapsedText(double seconds);

}  // namespace pelmora::ctl
