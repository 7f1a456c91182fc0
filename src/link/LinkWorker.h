#pragma once

// The thread that alone opens, reads, writes and closes one serial port, in one poll() loop
// over the line and an eventfd for its commands. Received bytes wait in one locked queue; the
// worker only wakes the UI thread, which takes them as a batch.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/DeviceLock.h"
#include "link/LineTransfer.h"

namespace pelmora {

class LinkWorker {
  public:
    // Far above any reply; only a device that ignores the line rate while the UI thread is
    // blocked ever reaches it.
    static constexpr std::size_t kQueueLimit = 64 * 1024;

    struct Batch {
        std::vector<std::uint8_t> bytes;
        bool deviceGone = false;
        std::uint64_t dropped = 0;  // bytes refused since the last batch: the queue was full
    };

    // wake runs on the worker thread and must do nothing but post a wake-up to the UI
    // thread; it is called once per batch, not per byte.
    LinkWorker(std::string device, std::int32_t baudRate, std::function<void()> wake);
    ~LinkWorker();  // stops the thread, which closes the port
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Starts the thread; returns once it has opened the port (nothing) or failed to.
    std::optional<OpenFailure> Open();

    // Blocks until the worker has written the whole frame or failed to. Bytes read before the
    // write and not yet taken are dropped at it: they answer an earlier request.
    bool Write(std::span<const std::uint8_t> bytes);

    // Everything received since the last call, and whether the device has gone.
    Batch TakeBatch();
    bool DeviceGone() const;
    // The open line, locked for this program, for an off guard to inherit; -1 when not open.
    int LineDescriptor() const;
    std::size_t Queued() const;

  private:
    enum class OpenState { Pending, Opened, Failed };
    struct Command {
        bool stop = false;
        std::optional<std::vector<std::uint8_t>> frame;
    };

    void run();
    void serve(int fd);
    Command takeCommand();
    bool readLine(int fd, short revents);  // false once the device has gone
    WriteOutcome send(int fd, const std::vector<std::uint8_t>& frame);
    void queue(std::span<const std::uint8_t> bytes);
    void markGone();
    void notifyUi(std::unique_lock<std::mutex>& lock);
    void knock();

    const std::string device_;
    const std::int32_t baudRate_;
    const std::function<void()> wake_;
    int commandFd_ = -1;  // eventfd: the UI thread's knock on the worker's poll()

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    OpenState openState_ = OpenState::Pending;
    OpenFailure openFailure_;
    bool stopRequested_ = false;
    std::optional<std::vector<std::uint8_t>> outgoing_;
    std::optional<bool> written_;
    std::vector<std::uint8_t> received_;
    std::uint64_t dropped_ = 0;
    bool wakePending_ = false;
    bool deviceGone_ = false;
    int lineFd_ = -1;

    std::thread thread_;
};

}  // namespace pelmora
