/*
 * Lets a caller write frames to a line and collect its bytes while a worker thread does the I/O.
 * Send leaves a frame under the mutex, knocks on commandFd_ and waits until the worker has set
 * result_; bytes go the other way through received_, with a knock on wakeFd_, to Take. There is
 * one slot for a frame and one for its result, so only one Send may run at a time.
 */
#include "FloorLine.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace pelmora::bench {

FloorLine::FloorLine(int fd, int wakeFd)
    : fd_(fd), wakeFd_(wakeFd), commandFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
}

FloorLine::~FloorLine() {
    {
        const std::lock_guard lock(mutex_);
        // Set before the knock, so that the worker it wakes sees the flag.
        stop_ = true;
    }
    knock(commandFd_);
    // The worker must be gone before commandFd_ is closed.
    thread_.join();
    ::close(commandFd_);
}

bool FloorLine::Send(std::span<const std::uint8_t> frame) {
    {
        const std::lock_guard lock(mutex_);
        outgoing_.emplace(frame.begin(), frame.end());
        // Clears the previous answer before the worker is woken, so the wait below cannot take it
        // for this frame's.
        result_.reset();
    }
    knock(commandFd_);
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return result_.has_value(); });
    return *result_;
}

std::vector<std::uint8_t> FloorLine::Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(received_, {});
}

void FloorLine::run() {
    ::pthread_setname_np(::pthread_self(), "pelmora-link");
    std::array<pollfd, 2> watched{{{commandFd_, POLLIN, 0}, {fd_, POLLIN, 0}}};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
        // poll() skips a negative descriptor. Left in place, a line that hung up would make every
        // call return at once; commands are still served.
        if (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) watched[1].fd = -1;
        if (watched[1].revents & POLLIN) {
            std::array<std::uint8_t, 256> chunk{};
            const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
            if (n > 0) {
                {
                    const std::lock_guard lock(mutex_);
                    received_.insert(received_.end(), chunk.begin(), chunk.begin() + n);
                }
                knock(wakeFd_);
            }
        }
        if (!(watched[0].revents & POLLIN)) continue;
        std::uint64_t knocks = 0;
        // Reading sets the eventfd's counter back to 0, however many knocks it held; otherwise
        // poll() would return at once again.
        [[maybe_unused]] const ssize_t drained = ::read(commandFd_, &knocks, sizeof knocks);
        std::optional<std::vector<std::uint8_t>> frame;
        {
            const std::lock_guard lock(mutex_);
            if (stop_) return;
            frame = std::exchange(outgoing_, std::nullopt);
        }
        if (!frame) continue;
        ::tcflush(fd_, TCIOFLUSH);
        // The flush above drops bytes of an earlier exchange still waiting in the driver. The
        // mutex is free during the write, so Take is not held up.
        const ssize_t n = ::write(fd_, frame->data(), frame->size());
        {
            const std::lock_guard lock(mutex_);
            result_ = n == static_cast<ssize_t>(frame->size());
        }
        written_.notify_all();
    }
}

void FloorLine::knock(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

}  // namespace pelmora::bench
