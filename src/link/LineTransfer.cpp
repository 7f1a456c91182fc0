#include "link/LineTransfer.h"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>

namespace pelmora {
namespace {

using Clock = std::chrono::steady_clock;

// An unplugged adapter takes its node with it; a node of another device under the same name
// is not ours either.
bool nodeGone(int fd, const std::string& path) {
    struct stat node {};
    struct stat open {};
    if (::fstat(fd, &open) != 0) return true;
    return ::stat(path.c_str(), &node) != 0 || node.st_rdev != open.st_rdev;
}

bool meansGone(int error, int fd, const std::string& path) {
    return error == EIO || nodeGone(fd, path);
}

bool hungUp(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// False when the time-out passed first; true once there is room or the line has hung up.
bool waitForRoom(int fd, Clock::time_point deadline, short& revents) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd room{fd, POLLOUT, 0};
        const int ms = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
        const int ready = ::poll(&room, 1, ms);
        if (ready > 0) {
            revents = room.revents;
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            revents = POLLERR;
            return true;
        }
    }
}

}  // namespace

std::int64_t WriteTimeoutMs(std::size_t bytes) {
    return 1000 + 1000 * static_cast<std::int64_t>(bytes);
}

LineRead ReadLine(int fd, std::span<std::uint8_t> buffer, const std::string& path) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) return {static_cast<std::size_t>(n), false};
        if (n == 0) return {0, true};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
        return {0, meansGone(errno, fd, path)};
    }
}

WriteOutcome WriteFrame(int fd, std::span<const std::uint8_t> frame, const std::string& path) {
    if (::tcflush(fd, TCIOFLUSH) != 0) {
        return meansGone(errno, fd, path) ? WriteOutcome::Gone : WriteOutcome::Failed;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(WriteTimeoutMs(frame.size()));
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::write(fd, frame.data() + done, frame.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return meansGone(errno, fd, path) ? WriteOutcome::Gone : WriteOutcome::Failed;
        }
        short revents = 0;
        if (!waitForRoom(fd, deadline, revents)) {
            // What did not go out in time must not go out later, into the next exchange.
            ::tcflush(fd, TCOFLUSH);
            return WriteOutcome::Failed;
        }
        if (hungUp(revents)) return WriteOutcome::Gone;
    }
    return WriteOutcome::Written;
}

}  // namespace pelmora
