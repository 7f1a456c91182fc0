#pragma once

// How a value looks by its age: the time since the reply it came in arrived. One rule for the
// window, the daily log, the chart, serve and MQTT, whatever held the replies back (a silent
// load, a lost device, commands that took the line).

#include <chrono>
#include <optional>

namespace pelmora {

enum class ReadingLook {
    Live,      // read within the last kAgeingAfter
    Ageing,    // older than kAgeingAfter: amber
    Stale,     // older than kStaleAfter, or not read since the link began: grey
};

// Four polls of 600 ms: the first reading a poll should have replaced.
inline constexpr std::chrono::milliseconds kAgeingAfter{2400};
// Ten polls without a reading: the value says nothing of what the load does now.
inline constexpr std::chrono::milliseconds kStaleAfter{6000};

// age is empty for a value not read since the link began.
constexpr ReadingLook LookOfAge(std::optional<std::chrono::milliseconds> age) {
    if (!age || *age > kStaleAfter) return ReadingLook::Stale;
    if (*age > kAgeingAfter) return ReadingLook::Ageing;
    return ReadingLook::Live;
}

}  // namespace pelmora
