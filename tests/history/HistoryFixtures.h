#pragma once

// Samples made to order for the history's tests.

#include <cstdint>

#include "history/Quantity.h"
#include "history/Sample.h"

namespace pelmora::test {

inline constexpr std::int64_t kStartMs = 1'800'000'000'000;
inline constexpr std::int64_t kEveryMs = 1200;
inline constexpr std::size_t kVolts = 2;  // 编辑框3, tenths of a volt
inline constexpr std::size_t kAmps = 3;   // 编辑框4, hundredths of an ampere

// The n-th reading of a steady poll: the voltage rises with n, the current falls.
inline Sample Reading(std::int64_t n, bool startsLine = false) {
    Sample s;
    s.timeMs = kStartMs + n * kEveryMs;
    for (std::size_t r = 0; r < s.values.size(); ++r) {
        s.values[r] = static_cast<std::uint16_t>(r * 1000);
    }
    s.values[kVolts] = static_cast<std::uint16_t>(100 + n);
    s.values[kAmps] = static_cast<std::uint16_t>(50'000 - n);
    s.startsLine = startsLine;
    return s;
}

}  // namespace pelmora::test
