// The floor to compare the console with: a master with no GUI and no threads, plain termios
// and poll(), asking for the settings and the measurements in turn every 600 ms and decoding
// each reply. Writes the same report as the console harness.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "MonotonicClock.h"
#include "PollRun.h"
#include "RawLine.h"
#include "ReferenceDecode.h"
#include "protocol/Frames.h"

namespace pelmora::bench {
namespace {

constexpr double kPollPeriodMs = 600;

// One loop does everything: it sends a poll when due, takes the usage samples, then sleeps in
// poll() until a byte or the next due moment. The descriptor is borrowed; the caller opens and
// closes it.
class ReferenceMaster {
  public:
    ReferenceMaster(const PollRunOptions& options, int fd)
        : options_(options),
          fd_(fd),
          plan_(options, NowMs()),
          nextPollMs_(NowMs() + kPollPeriodMs) {}

    int run() {
        for (;;) {
            const double now = NowMs();
            if (now >= plan_.deadlineMs()) {
                std::fprintf(stderr, "reference run: not enough replies before the deadline\n");
                return 1;
            }
            if (now >= nextPollMs_) sendPoll();
            // Sampling comes before the completeness check, so a closing sample that falls due in
            // this pass can end the run at once.
            sampleWhenDue(now);
            if (plan_.complete(report_)) return finish();
            if (!wait()) return 1;
        }
    }

  private:
    void sendPoll() {
        const CommandFrame& frame = settingsNext_ ? FrameReadSettings : FrameReadMeasurements;
        // The second byte of the request is its function code; it is recorded with the replies
        // decoded until the next poll.
        lastFunction_ = frame[1];
        settingsNext_ = !settingsNext_;
        [[maybe_unused]] const ssize_t n = ::write(fd_, frame.data(), frame.size());
        // Bytes of an unfinished reply are dropped here, so a lost byte spoils one reply and does
        // not shift the ones after it.
        count_ = 0;
        // Adding to the planned time, not to the current one, keeps a late pass from delaying all
        // later polls.
        nextPollMs_ += kPollPeriodMs;
    }

    void sampleWhenDue(double now) {
        // A start time of 0 marks a sample not yet taken, so each is taken once, in the first pass
        // at or after its moment.
        if (report_.windowStart.atMs == 0 && now >= plan_.windowStartMs()) {
            report_.windowStart = SampleOwnUsage();
        }
        if (report_.windowEnd.atMs == 0 && now >= plan_.windowEndMs()) {
            report_.windowEnd = SampleOwnUsage();
        }
    }

    // Sleeps until a byte arrives or the next poll or sample falls due.
    bool wait() {
        double until = std::min(nextPollMs_, plan_.deadlineMs());
        if (report_.windowStart.atMs == 0) until = std::min(until, plan_.windowStartMs());
        if (report_.windowEnd.atMs == 0) until = std::min(until, plan_.windowEndMs());
        // Rounding up matters: 0.4 ms cut to 0 would make the loop spin until the moment comes.
        const int timeout = static_cast<int>(std::ceil(std::max(until - NowMs(), 0.0)));
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeout);
        // A signal is no failure; the caller's loop goes round and works out a new timeout.
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "reference run: poll: %s\n", std::strerror(errno));
            return false;
        }
        if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            std::fprintf(stderr, "reference run: the line hung up\n");
            return false;
        }
        if (ready > 0) receive();
        return true;
    }

    // A failed or empty read gives n <= 0 and leaves the reply as it was.
    void receive() {
        std::array<std::uint8_t, 256> chunk{};
        const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        for (ssize_t i = 0; i < n; ++i) {
            reply_[static_cast<std::size_t>(count_++)] = chunk[static_cast<std::size_t>(i)];
            // A chunk may hold the end of one reply and the start of the next, so the count
            // restarts inside the loop.
            if (count_ == ResponseLength) {
                count_ = 0;
                decode();
            }
        }
    }

    void decode() {
        if (!DecodeReply(ReplyBytes(reply_), display_)) return;
        // The time is taken after the texts are formatted, so it includes the decode.
        const double at = NowMs();
        if (report_.windowStart.atMs > 0) report_.decoded.push_back({at, lastFunction_});
        // Replies after the closing sample still count towards the wanted number, but not as
        // replies in the window.
        if (report_.windowStart.atMs > 0 && report_.windowEnd.atMs == 0) ++windowReplies_;
    }

    int finish() {
        report_.peakRssKb = PeakRssKb();
        report_.extras = {{"replies_in_window", windowReplies_},
                          {"replies", static_cast<double>(report_.decoded.size())}};
        return WritePollRunReport(options_.out, report_) ? 0 : 1;
    }

    const PollRunOptions options_;
    const int fd_;
    const PollRunPlan plan_;
    PollRunReport report_;
    double nextPollMs_;
    bool settingsNext_ = true;
    int lastFunction_ = 0;
    std::array<std::uint8_t, ResponseLength> reply_{};
    int count_ = 0;
    ReferenceDisplay display_;
    double windowReplies_ = 0;
};

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
    using namespace pelmora::bench;
    const PollRunOptions options = ParsePollRunOptions(argc, argv);
    const int fd = OpenRawLine(options.device);
    if (fd < 0) {
        std::fprintf(stderr, "reference run: cannot open %s: %s\n", options.device.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const int status = ReferenceMaster(options, fd).run();
    ::close(fd);
    return status;
}
