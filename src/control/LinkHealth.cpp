/*
 * Keeps the tally of one link and decides when its load counts as silent. PollSent opens a poll,
 * CountByte and CountDecoded note what comes back, and JudgePendingPoll closes it, so it has to
 * run before the next PollSent.
 */
#include "control/LinkHealth.h"

#include <utility>

namespace pelmora {

void LinkHealth::Restart(std::string device, std::optional<OpenFailure> openFailure) {
    *this = LinkHealth{};
    everConnected_ = true;
    device_ = std::move(device);
    openFailure_ = std::move(openFailure);
}

void LinkHealth::PollSent() {
    pollPending_ = true;
    decodedSincePoll_ = false;
    bytesSincePoll_ = 0;
}

bool LinkHealth::JudgePendingPoll() {
    if (!std::exchange(pollPending_, false) || decodedSincePoll_) return false;
    // Bytes that never made a decoded reply leave the poll unanswered, but not without reply.
    if (bytesSincePoll_ == 0) ++counts_.pollsWithoutReply;
    ++unansweredPolls_;
    // Equality makes this true once per silence: with kStalePolls at 4, the third miss gives
    // false, the fourth true, the fifth false.
    return unansweredPolls_ == kStalePolls;
}

bool LinkHealth::CountDecoded(std::int64_t nowMs) {
    ++counts_.decoded;
    lastDecodedMs_ = nowMs;
    decodedSincePoll_ = true;
    // Read before the reset below, which ends the stale state.
    const bool wasStale = Stale();
    unansweredPolls_ = 0;
    return wasStale;
}

void LinkHealth::CountDropped(DropCause cause) {
    switch (cause) {
        case DropCause::Crc:
            ++counts_.droppedCrc;
            break;
        case DropCause::Unit:
            ++counts_.droppedUnit;
            break;
        case DropCause::FunctionCode:
            ++counts_.droppedFunctionCode;
            break;
        case DropCause::Incomplete:
            ++counts_.droppedIncomplete;
            break;
    }
}

void LinkHealth::CountCommand(CommandVerdict verdict) {
    switch (verdict) {
        case CommandVerdict::Confirmed:
            ++counts_.confirmed;
            break;
        case CommandVerdict::Rejected:
            ++counts_.rejected;
            break;
        case CommandVerdict::Unconfirmed:
            ++counts_.unconfirmed;
            break;
    }
}

}  // namespace pelmora
