#pragma once

// The thread that alone opens, reads, writes and closes one serial port. Received bytes wait
// in one locked queue; the worker only wakes the UI thread, which takes them as a batch.

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

class QEventLoop;
class QSerialPort;

namespace pelmora {

class LinkWorker {
  public:
    struct Batch {
        std::vector<std::uint8_t> bytes;
        bool deviceGone = false;
    };

    // wake runs on the worker thread and must do nothing but post a wake-up to the UI
    // thread; it is called once per batch, not per byte.
    LinkWorker(QString device, std::int32_t baudRate, std::function<void()> wake);
    ~LinkWorker();  // stops the thread, which closes the port
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Starts the thread; returns once it has opened the port or failed to.
    bool Open();

    // Blocks until the worker has written the whole frame or failed to.
    bool Write(std::span<const std::uint8_t> bytes);

    // Everything received since the last call, and whether the device has gone.
    Batch TakeBatch();
    bool DeviceGone() const;

  private:
    enum class OpenState { Pending, Opened, Failed };

    void run();
    void serveRequests(QSerialPort& port, QEventLoop& loop);
    void queueReceived(QSerialPort& port);
    void abandon(QSerialPort& port);
    void notifyUi(std::unique_lock<std::mutex>& lock);
    void signalWorker();

    const QString device_;
    const std::int32_t baudRate_;
    const std::function<void()> wake_;
    const int requestFd_;  // eventfd: the UI thread's knock on the worker's event loop

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    OpenState openState_ = OpenState::Pending;
    bool stopRequested_ = false;
    std::optional<std::vector<std::uint8_t>> outgoing_;
    std::optional<bool> written_;
    std::vector<std::uint8_t> received_;
    bool wakePending_ = false;
    bool deviceGone_ = false;

    std::thread thread_;
};

}  // namespace pelmora
