/*
 * Holds replies in a queue and releases their bytes at the pace of the line. The caller asks due
 * for the bytes to write, then reports to written how many really went out; only that call
 * advances the queue, so a short write leaves the rest due. Byte times are not stored but follow
 * from a reply's start and its sent count, and lateness is absorbed by moving the start.
 */
#include "loadsim/ReplyPacer.h"

#include <algorithm>

#include "loadsim/Ratings.h"

namespace pelmora::loadsim {

void ReplyPacer::queue(Frame bytes, Clock::time_point start) {
    // Code below relies on the front reply having at least one unsent byte.
    if (bytes.empty()) return;
    if (!replies.empty()) {
        const Reply& last = replies.back();
        // After an 8-byte reply the next one starts at least 8336 microseconds after that reply's
        // start.
        start = std::max(start, last.start + kCharacterTime * static_cast<long>(last.bytes.size()));
    }
    replies.push_back({std::move(bytes), start});
}

std::span<const std::uint8_t> ReplyPacer::due(Clock::time_point now) const {
    const auto next = nextDue();
    if (!next || now < *next) return {};
    const Reply& r = replies.front();
    const std::span<const std::uint8_t> unsent = std::span<const std::uint8_t>(r.bytes).subspan(r.sent);
    // A wake-up a little late takes what fell due meanwhile; one later than a character has
    // lost the wire's pace, which goes on from the byte sent now.
    if (now - *next > kCharacterTime) return unsent.first(1);
    const auto elapsed = (now - r.start) / kCharacterTime;
    // The first byte is due at the start itself, hence the one added.
    const auto count = std::min(r.bytes.size(), static_cast<std::size_t>(elapsed) + 1);
    return unsent.first(count - r.sent);
}

std::vector<Frame> ReplyPacer::written(std::size_t n, Clock::time_point now) {
    std::vector<Frame> complete;
    while (n > 0 && !replies.empty()) {
        Reply& r = replies.front();
        const auto scheduled = r.start + kCharacterTime * static_cast<long>(r.sent);
        // Shifts the schedule so that the byte just written counts as on time. If byte 3, due at
        // 3126 microseconds, goes out at 5126, the start moves by 2000 and byte 4 is due 1042
        // after this write.
        if (now - scheduled > kCharacterTime) r.start += now - scheduled;
        const std::size_t take = std::min(n, r.bytes.size() - r.sent);
        r.sent += take;
        n -= take;
        if (r.sent == r.bytes.size()) {
            complete.push_back(std::move(r.bytes));
            replies.pop_front();
            if (!replies.empty()) {
                Reply& following = replies.front();
                // The last byte still occupies the line for one character, and the finished reply
                // may have run later than queue assumed.
                following.start = std::max(following.start, now + kCharacterTime);
            }
        }
    }
    return complete;
}

std::optional<Clock::time_point> ReplyPacer::nextDue() const {
    if (replies.empty()) return std::nullopt;
    const Reply& r = replies.front();
    return r.start + kCharacterTime * static_cast<long>(r.sent);
}

}  // namespace pelmora::loadsim
