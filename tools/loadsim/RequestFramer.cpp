/*
 * Collects bytes in one buffer and cuts it by expected length, by size limit or by silence.
 * Checksums and addresses are not looked at here, so a returned frame may still be damaged or
 * meant for another unit.
 */
#include "loadsim/RequestFramer.h"

#include "loadsim/Ratings.h"
#include "loadsim/RtuSlave.h"

namespace pelmora::loadsim {
namespace {

// No Modbus RTU frame is longer.
constexpr std::size_t kMaxFrame = 256;

}  // namespace

std::vector<Frame> RequestFramer::feed(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    std::vector<Frame> done;
    // Must come before the new bytes are added, or a stale fragment would become the head of the
    // next request.
    if (auto silent = expire(now)) done.push_back(std::move(*silent));
    for (std::uint8_t byte : bytes) {
        pending.push_back(byte);
        const auto expected = ExpectedRequestLength(pending);
        if ((expected && pending.size() >= *expected) || pending.size() >= kMaxFrame) {
            done.push_back(std::move(pending));
            // A moved-from vector has no guaranteed content, so it is emptied explicitly.
            pending.clear();
        }
    }
    lastByte = now;
    return done;
}

std::optional<Frame> RequestFramer::expire(Clock::time_point now) {
    if (pending.empty() || now - lastByte < kFrameGap) return std::nullopt;
    Frame frame = std::move(pending);
    pending.clear();
    return frame;
}

std::optional<Clock::time_point> RequestFramer::deadline() const {
    if (pending.empty()) return std::nullopt;
    return lastByte + kFrameGap;
}

}  // namespace pelmora::loadsim
