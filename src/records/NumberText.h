#pragma once

// Measured and computed numbers in the words of messages and summaries.

#include <string>

namespace pelmora::ctl {

// "12.35" for 12.345 with 2 decimals.
std::string FixedText(double value, int decimals);

// A limit as the user gave it: "11.0" for 11, "10.55" for 10.55.
std::string LimitText(double value);

// The fewest digits that say it: "60", "0.2", "0.001".
std::string ShortText(double value);

}  // namespace pelmora::ctl
