#pragma once

// What the console knows of its link since the last connect: where the port number led, why
// an open failed, what came back to each poll and command, and whether the load has fallen
// silent. Counting is a few integers per event: nothing here runs per byte beyond a counter,
// and nothing runs on a timer of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/DeviceLock.h"
#include "protocol/CommandReply.h"

namespace pelmora {

// Why a reply was dropped unread.
enum class DropCause { Crc, Unit, FunctionCode, Incomplete };

struct LinkCounts {
    std::uint64_t decoded = 0;
    std::uint64_t droppedCrc = 0;
    std::uint64_t droppedUnit = 0;
    std::uint64_t droppedFunctionCode = 0;
    std::uint64_t droppedIncomplete = 0;  // too few bytes, or extra ones, at the next reset
    std::uint64_t skippedBytes = 0;       // stray bytes ahead of a reply that was decoded
    std::uint64_t pollsWithoutReply = 0;  // not a single byte came back
    std::uint64_t confirmed = 0;
    std::uint64_t rejected = 0;
    std::uint64_t unconfirmed = 0;
};

class LinkHealth {
  public:
    // The last this many polls sent without a decoded reply, 2.4 s of polling, make the
    // readings stale.
    static constexpr int kStalePolls = 4;

    // A connect: every count from zero, nothing pending, and the outcome of this open.
    void Restart(std::string device, std::optional<OpenFailure> openFailure);
    void MarkLost() { lost_ = true; }

    void CountByte() { ++bytesSincePoll_; }
    void PollSent();
    // The next poll is due: the one before it is judged. True when this made the readings
    // stale.
    bool JudgePendingPoll();
    // True when this ended a stale period.
    bool CountDecoded(std::int64_t nowMs);
    void CountDropped(DropCause cause);
    void CountSkippedBytes(std::size_t n) { counts_.skippedBytes += n; }
    void CountCommand(CommandVerdict verdict);

    bool Stale() const { return unansweredPolls_ >= kStalePolls; }
    bool EverConnected() const { return everConnected_; }
    bool Lost() const { return lost_; }
    const std::string& Device() const { return device_; }
    const std::optional<OpenFailure>& OpenFailed() const { return openFailure_; }
    const LinkCounts& Counts() const { return counts_; }
    const std::optional<std::int64_t>& LastDecodedMs() const { return lastDecodedMs_; }
    int UnansweredPolls() const { return unansweredPolls_; }

  private:
    LinkCounts counts_;
    std::string device_;
    std::optional<OpenFailure> openFailure_;
    bool everConnected_ = false;
    bool lost_ = false;
    bool pollPending_ = false;
    bool decodedSincePoll_ = false;
    std::uint64_t bytesSincePoll_ = 0;
    int unansweredPolls_ = 0;
    std::optional<std::int64_t> lastDecodedMs_;
};

}  // namespace pelmora
