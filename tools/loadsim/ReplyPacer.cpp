#include "loadsim/ReplyPacer.h"

#include <algorithm>

#include "loadsim/Ratings.h"

namespace pelmora::loadsim {

void ReplyPacer::queue(Frame bytes, Clock::time_point start) {
    if (bytes.empty()) return;
    if (!replies.empty()) {
        const Reply& last = replies.back();
        start = std::max(start, last.start + kCharacterTime * static_cast<long>(last.bytes.size()));
    }
    replies.push_back({std::move(bytes), start});
}

std::span<const std::uint8_t> ReplyPacer::due(Clock::time_point now) const {
    if (replies.empty() || now < replies.front().start) return {};
    const Reply& r = replies.front();
    const auto elapsed = (now - r.start) / kCharacterTime;
    const auto count = std::min(r.bytes.size(), static_cast<std::size_t>(elapsed) + 1);
    if (count <= r.sent) return {};
    return std::span<const std::uint8_t>(r.bytes).subspan(r.sent, count - r.sent);
}

std::vector<Frame> ReplyPacer::written(std::size_t n) {
    std::vector<Frame> complete;
    while (n > 0 && !replies.empty()) {
        Reply& r = replies.front();
        const std::size_t take = std::min(n, r.bytes.size() - r.sent);
        r.sent += take;
        n -= take;
        if (r.sent == r.bytes.size()) {
            complete.push_back(std::move(r.bytes));
            replies.pop_front();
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
