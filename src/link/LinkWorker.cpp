/*
 * Runs one serial port on its own thread and exchanges data with callers through fields guarded by
 * one mutex. Callers leave a frame or a stop request under the lock and then knock on an eventfd;
 * the worker's poll() sees the knock, does the work and reports back through the condition
 * variable. Received bytes take the other way: they gather in a bounded queue, one wake is sent,
 * and TakeBatch empties the queue and allows the next wake. Open must have succeeded before Write
 * can send anything.
 */
#include "link/LinkWorker.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <variant>

#include "link/LineTransfer.h"
#include "link/SerialLine.h"

namespace pelmora {
namespace {

// A flood is read in bounded helpings, so that a stop request never waits behind it.
constexpr int kReadsPerWake = 16;

bool hungUp(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

LinkWorker::LinkWorker(std::string device, std::int32_t baudRate, std::function<void()> wake)
    : device_(std::move(device)), baudRate_(baudRate), wake_(std::move(wake)) {}

LinkWorker::~LinkWorker() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopRequested_ = true;
        }
        knock();
        // Joined before the eventfd is closed, because the worker polls it until it returns.
        thread_.join();
    }
    if (commandFd_ >= 0) ::close(commandFd_);
}

std::optional<OpenFailure> LinkWorker::Open() {
    // Created before the thread starts, since the worker's loop polls it.
    commandFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (commandFd_ < 0) return OpenFailure{OpenFailureReason::Other, device_, errno, {}};
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return openState_ != OpenState::Pending; });
    if (openState_ == OpenState::Failed) return openFailure_;
    return std::nullopt;
}

// One call at a time: the frame and its result each have a single slot, so an overlapping call
// would overwrite them.
bool LinkWorker::Write(std::span<const std::uint8_t> bytes) {
    {
        const std::lock_guard lock(mutex_);
        // After a failed open no worker is left to answer, and the wait below would never end.
        if (deviceGone_ || openState_ != OpenState::Opened) return false;
        outgoing_.emplace(bytes.begin(), bytes.end());
        // Cleared with the frame's hand-over, so an earlier frame's result cannot end this wait.
        written_.reset();
    }
    knock();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return written_.has_value(); });
    return *written_;
}

LinkWorker::Batch LinkWorker::TakeBatch() {
    const std::lock_guard lock(mutex_);
    Batch batch{std::exchange(received_, {}), deviceGone_, std::exchange(dropped_, 0)};
    // Cleared under the lock that took the bytes, so whatever arrives next sends a new wake.
    wakePending_ = false;
    return batch;
}

bool LinkWorker::DeviceGone() const {
    const std::lock_guard lock(mutex_);
    return deviceGone_;
}

int LinkWorker::LineDescriptor() const {
    const std::lock_guard lock(mutex_);
    return lineFd_;
}

std::size_t LinkWorker::Queued() const {
    const std::lock_guard lock(mutex_);
    return received_.size();
}

void LinkWorker::run() {
    ::pthread_setname_np(::pthread_self(), "pelmora-link");
    auto opened = OpenSerialLine(device_, baudRate_);
    {
        const std::lock_guard lock(mutex_);
        if (auto* failure = std::get_if<OpenFailure>(&opened)) {
            openState_ = OpenState::Failed;
            openFailure_ = *failure;
        } else {
            openState_ = OpenState::Opened;
            lineFd_ = std::get<int>(opened);
        }
    }
    changed_.notify_all();
    if (const int* fd = std::get_if<int>(&opened)) {
        serve(*fd);
        {
            const std::lock_guard lock(mutex_);
            // Withdrawn before the close, after which the number could belong to another file.
            lineFd_ = -1;
        }
        CloseSerialLine(*fd);
    }
}

// When several things are pending at once: a stop request first, then the line, then a send.
void LinkWorker::serve(int fd) {
    std::array<pollfd, 2> watched{{{commandFd_, POLLIN, 0}, {fd, POLLIN, 0}}};
    pollfd& line = watched[1];
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // A failed poll() leaves no usable events: no command is taken, and the error makes
            // readLine report the device gone.
            watched[0].revents = 0;
            line.revents = POLLERR;
        }
        const Command command = (watched[0].revents & POLLIN) ? takeCommand() : Command{};
        if (command.stop) return;
        // A hung-up line stays ready for ever; once gone it is no longer watched.
        if (line.fd >= 0 && line.revents != 0 && !readLine(fd, line.revents)) {
            markGone();
            // poll() skips negative descriptors, so the loop still serves commands and fails later
            // frames at once.
            line.fd = -1;
        }
        if (!command.frame) continue;
        const WriteOutcome outcome = line.fd < 0 ? WriteOutcome::Failed : send(fd, *command.frame);
        if (outcome == WriteOutcome::Gone) {
            markGone();
            line.fd = -1;
        }
        {
            const std::lock_guard lock(mutex_);
            written_ = outcome == WriteOutcome::Written;
        }
        changed_.notify_all();
    }
}

LinkWorker::Command LinkWorker::takeCommand() {
    std::uint64_t knocks = 0;
    // Only empties the counter; the commands themselves are read under the lock.
    [[maybe_unused]] const ssize_t drained = ::read(commandFd_, &knocks, sizeof knocks);
    const std::lock_guard lock(mutex_);
    return {stopRequested_, std::exchange(outgoing_, std::nullopt)};
}

bool LinkWorker::readLine(int fd, short revents) {
    std::array<std::uint8_t, 1024> chunk{};
    for (int i = 0; i < kReadsPerWake; ++i) {
        const LineRead got = ReadLine(fd, chunk, device_);
        if (got.gone) return false;
        queue(std::span(chunk).first(got.count));
        // A short read has emptied the driver; after 16 full ones, 16 KiB, the next poll() returns
        // at once for the rest.
        if (got.count < chunk.size()) break;
    }
    // Judged after reading, so bytes that came before the hang-up are still queued.
    return !hungUp(revents);
}

// What was read before this frame and not yet taken answers an earlier request: it goes with
// the driver's unread input.
WriteOutcome LinkWorker::send(int fd, const std::vector<std::uint8_t>& frame) {
    {
        const std::lock_guard lock(mutex_);
        received_.clear();
    }
    return WriteFrame(fd, frame, device_);
}

// With 65,000 bytes waiting and 1,024 arriving, there is room for 536; the newest 488 are counted
// as dropped.
void LinkWorker::queue(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    const std::size_t room = kQueueLimit - std::min(received_.size(), kQueueLimit);
    const std::size_t taken = std::min(room, bytes.size());
    received_.insert(received_.end(), bytes.begin(), bytes.begin() + static_cast<long>(taken));
    dropped_ += bytes.size() - taken;
    notifyUi(lock);
}

void LinkWorker::markGone() {
    std::unique_lock lock(mutex_);
    if (deviceGone_) return;
    deviceGone_ = true;
    notifyUi(lock);
}

void LinkWorker::notifyUi(std::unique_lock<std::mutex>& lock) {
    if (wakePending_) return;
    wakePending_ = true;
    // Released before the callback, so wake_ never runs under the mutex; callers must not touch
    // guarded fields afterwards.
    lock.unlock();
    wake_();
}

// The eventfd keeps its count until read, so a knock made before the worker reaches poll() still
// wakes it.
void LinkWorker::knock() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(commandFd_, &one, sizeof one);
}

}  // namespace pelmora
