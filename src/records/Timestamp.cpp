/*
 * Formats wall-clock times and elapsed times as text. Both timestamp functions go through Format,
 * which splits off the milliseconds, takes the calendar fields and the UTC offset from localtime_r
 * and builds the text in steps. The double form of ElapsedText converts to a steady_clock duration
 * and calls the other.
 */
#include "records/Timestamp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pelmora::ctl {

namespace {

std::string Format(std::chrono::system_clock::time_point time, bool millis) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
    auto ms = duration_cast<milliseconds>(sinceEpoch - seconds).count();
    // The cast rounds towards zero, so a time before 1970 can leave a negative rest: 250 ms before
    // it gives 0 s and -250, corrected to -1 s and 750.
    if (ms < 0) {
        ms += 1000;
        seconds -= std::chrono::seconds(1);
    }
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff counts seconds east of UTC. An offset of -12600 becomes -210 minutes, then 3 and
    // 30 without the sign, written as -03:30.
    const long offset = local.tm_gmtoff / 60;
    const long hours = std::labs(offset) / 60;
    const long minutes = std::labs(offset) % 60;
    char text[64];
    const int n =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Copied out here because text is used again for the milliseconds and the offset.
    std::string out(text, static_cast<std::size_t>(n));
    if (millis) {
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms));
        out += text;
    }
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', hours, minutes);
    return out + text;
}

}  // namespace

std::string TimestampText(std::chrono::system_clock::time_point time) {
    return Format(time, true);
}

std::string TimestampSecondsText(std::chrono::system_clock::time_point time) {
    return Format(time, false);
}

std::string ElapsedText(std::chrono::steady_clock::duration elapsed) {
    // A negative span counts as 0. Hours do not wrap at a day: 90061 s gives 25:01:01.
    const long total = std::max<long>(
        0, static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::string ElapsedText(double seconds) {
    return ElapsedText(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

}  // namespace pelmora::ctl
