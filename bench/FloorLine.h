#pragma once

// The thread-model floor's worker: one thread with a plain poll() loop over the line and an
// eventfd for its commands, which queues what it reads and knocks on an eventfd that the UI
// thread watches, once per read. Nothing more than the console's thread model needs.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace pelmora::bench {

class FloorLine {
  public:
    // Takes fd (an open raw line) and knocks on wakeFd; both stay the caller's.
    FloorLine(int fd, int wakeFd);
    ~FloorLine();
    FloorLine(const FloorLine&) = delete;
    FloorLine& operator=(const FloorLine&) = delete;

    // Blocks until the worker has written the frame.
    bool Send(std::span<const std::uint8_t> frame);
    std::vector<std::uint8_t> Take();

  private:
    void run();
    void knock(int fd);

    const int fd_;
    const int wakeFd_;
    const int commandFd_;
    std::mutex mutex_;
    std::condition_variable written_;
    std::optional<std::vector<std::uint8_t>> outgoing_;
    std::optional<bool> result_;
    bool stop_ = false;
    std::vector<std::uint8_t> received_;
    std::thread thread_;
};

}  // namespace pelmora::bench
