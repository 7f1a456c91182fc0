#include "master/RtuLine.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A reply is at most 256 bytes; what has come beyond twice that is noise of no interest.
constexpr std::size_t kKeptBytes = 512;
// A reply's bytes follow each other within a character time (1.04 ms at 9600 baud); a USB
// adapter hands them over in bursts a few milliseconds apart, and an RS-485 adapter may put
// a stray byte and a pause before them. A longer gap ends what came as a broken reply.
constexpr milliseconds kByteGap{100};
// A request of a few bytes leaves at once; a line that takes none for this long is stuck.
constexpr milliseconds kWriteLimit{1000};

int LeftMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    // Rounded up, so that a wait never ends a little early and spins.
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

// Waits for bytes until the deadline and appends them. 0: bytes or the deadline; else the
// errno of a device that went away.
int ReadSome(int fd, Clock::time_point deadline, std::vector<std::uint8_t>& into, bool& got) {
    got = false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, LeftMs(deadline));
    if (ready < 0) return errno == EINTR ? 0 : errno;
    if (ready == 0) return 0;
    if ((p.revents & POLLIN) == 0) return EIO;
    std::uint8_t buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : errno;
    if (n == 0) return EIO;
    into.insert(into.end(), buffer, buffer + n);
    got = true;
    return 0;
}

}  // namespace

int RtuLine::AwaitQuiet(milliseconds gap, milliseconds limit) {
    const auto end = Clock::now() + limit;
    std::vector<std::uint8_t> dropped;
    for (;;) {
        const auto quietUntil = std::min(Clock::now() + gap, end);
        bool got = false;
        if (const int error = ReadSome(fd, quietUntil, dropped, got)) return error;
        dropped.clear();
        if (!got && Clock::now() >= quietUntil) return 0;
        if (Clock::now() >= end) return 0;
    }
}

int RtuLine::Send(std::span<const std::uint8_t> frame) {
    const auto deadline = Clock::now() + kWriteLimit;
    std::size_t done = 0;
    while (done < frame.size()) {
        if (Clock::now() >= deadline) {
            // What did not go out in time must not go out later, into the next exchange.
            ::tcflush(fd, TCOFLUSH);
            return ETIMEDOUT;
        }
        const ssize_t n = ::write(fd, frame.data() + done, frame.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return errno;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, LeftMs(deadline)) < 0 && errno != EINTR) return errno;
    }
    // The time-out counts from the request's last byte on the wire, not from the hand-over.
    if (::tcdrain(fd) != 0 && errno != EINTR) return errno;
    return 0;
}

Received RtuLine::Receive(const ReplyShape& shape, milliseconds timeout) {
    const auto firstByteBy = Clock::now() + timeout;
    auto deadline = firstByteBy;
    Received result;
    for (;;) {
        bool got = false;
        result.lostError = ReadSome(fd, deadline, result.bytes, got);
        if (result.lostError != 0) return result;
        if (!got) {
            if (Clock::now() >= deadline) return result;
            continue;
        }
        if (result.bytes.size() > kKeptBytes) {
            result.bytes.erase(result.bytes.begin(),
                               result.bytes.end() - static_cast<long>(kKeptBytes / 2));
        }
        result.reply = FindReply(shape, result.bytes);
        if (result.reply && result.reply->kind != ReplyKind::OtherEcho) return result;
        // Once bytes come, the reply is what follows them without a pause longer than a
        // broken reply's; a line that never falls silent still ends by the second limit.
        deadline = std::min(Clock::now() + kByteGap, firstByteBy + timeout);
    }
}

}  // namespace pelmora::ctl
