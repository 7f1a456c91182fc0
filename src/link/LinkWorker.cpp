#include "link/LinkWorker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <climits>

#include "link/ExclusivePort.h"

namespace pelmora {

namespace {

qint64 writeTimeoutMs(std::size_t bytes) {
    return 1000 + 1000 * static_cast<qint64>(bytes);
}

// The driver's unread input and unsent output go first: what is left of an earlier exchange
// must not be taken for the answer to this frame.
bool writeWholeFrame(QSerialPort& port, std::span<const std::uint8_t> frame) {
    if (!port.isOpen() || !port.clear(QSerialPort::AllDirections)) {
        return false;
    }
    const auto size = static_cast<qint64>(frame.size());
    if (port.write(reinterpret_cast<const char*>(frame.data()), size) != size) {
        return false;
    }
    const QDeadlineTimer deadline(writeTimeoutMs(frame.size()));
    while (port.bytesToWrite() > 0) {
        const auto remaining = std::min<qint64>(deadline.remainingTime(), INT_MAX);
        if (!port.waitForBytesWritten(static_cast<int>(remaining))) {
            if (port.isOpen()) {
                port.clear(QSerialPort::Output);
            }
            return false;
        }
    }
    return true;
}

bool hungUp(int fd) {
    pollfd probe{fd, POLLIN, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A hung-up tty stays readable and every read returns nothing, so the port's notifier would
// fire for ever: any error on a hung-up line, or a resource error, means the device is gone.
bool meansDeviceGone(QSerialPort& port, QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port.isOpen()) {
        return false;
    }
    return error == QSerialPort::ResourceError || hungUp(static_cast<int>(port.handle()));
}

}  // namespace

LinkWorker::LinkWorker(QString device, std::int32_t baudRate, std::function<void()> wake)
    : device_(std::move(device)),
      baudRate_(baudRate),
      wake_(std::move(wake)),
      requestFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LinkWorker::~LinkWorker() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopRequested_ = true;
        }
        signalWorker();
        thread_.join();
    }
    if (requestFd_ >= 0) {
        ::close(requestFd_);
    }
}

bool LinkWorker::Open() {
    if (requestFd_ < 0) {
        return false;
    }
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return openState_ != OpenState::Pending; });
    return openState_ == OpenState::Opened;
}

bool LinkWorker::Write(std::span<const std::uint8_t> bytes) {
    {
        const std::lock_guard lock(mutex_);
        if (deviceGone_ || openState_ != OpenState::Opened) {
            return false;
        }
        outgoing_.emplace(bytes.begin(), bytes.end());
        written_.reset();
    }
    signalWorker();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return written_.has_value(); });
    return *written_;
}

LinkWorker::Batch LinkWorker::TakeBatch() {
    const std::lock_guard lock(mutex_);
    Batch batch{std::move(received_), deviceGone_};
    received_.clear();
    wakePending_ = false;
    return batch;
}

bool LinkWorker::DeviceGone() const {
    const std::lock_guard lock(mutex_);
    return deviceGone_;
}

void LinkWorker::run() {
    QEventLoop loop;  // gives this thread the event dispatcher that the port's notifiers need
    QSerialPort port;
    const bool opened = OpenExclusive(port, device_, baudRate_);
    {
        const std::lock_guard lock(mutex_);
        openState_ = opened ? OpenState::Opened : OpenState::Failed;
    }
    changed_.notify_all();
    if (!opened) {
        return;
    }
    QSocketNotifier requests(requestFd_, QSocketNotifier::Read);
    QObject::connect(&requests, &QSocketNotifier::activated, [&] { serveRequests(port, loop); });
    QObject::connect(&port, &QSerialPort::readyRead, [&] { queueReceived(port); });
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError error) {
        if (meansDeviceGone(port, error)) {
            abandon(port);
        }
    });
    loop.exec();
    port.close();
}

void LinkWorker::serveRequests(QSerialPort& port, QEventLoop& loop) {
    std::uint64_t knocks = 0;
    // Only empties the counter; the requests themselves are read under the lock.
    [[maybe_unused]] const ssize_t drained = ::read(requestFd_, &knocks, sizeof knocks);
    std::optional<std::vector<std::uint8_t>> frame;
    {
        const std::lock_guard lock(mutex_);
        if (stopRequested_) {
            loop.quit();
            return;
        }
        frame.swap(outgoing_);
    }
    if (!frame) {
        return;
    }
    const bool written = !DeviceGone() && writeWholeFrame(port, *frame);
    {
        const std::lock_guard lock(mutex_);
        written_ = written;
    }
    changed_.notify_all();
}

void LinkWorker::queueReceived(QSerialPort& port) {
    const QByteArray data = port.readAll();
    if (data.isEmpty()) {
        return;
    }
    std::unique_lock lock(mutex_);
    received_.insert(received_.end(), data.cbegin(), data.cend());
    notifyUi(lock);
}

void LinkWorker::abandon(QSerialPort& port) {
    {
        std::unique_lock lock(mutex_);
        if (deviceGone_) {
            return;
        }
        deviceGone_ = true;
        notifyUi(lock);
    }
    // Closed from the event loop rather than from inside the port's own notification.
    QMetaObject::invokeMethod(
        &port, [&port] { port.close(); }, Qt::QueuedConnection);
}

void LinkWorker::notifyUi(std::unique_lock<std::mutex>& lock) {
    if (wakePending_) {
        return;
    }
    wakePending_ = true;
    lock.unlock();
    wake_();
}

void LinkWorker::signalWorker() {
    const std::uint64_t knock = 1;
    [[maybe_unused]] const ssize_t written = ::write(requestFd_, &knock, sizeof knock);
}

}  // namespace pelmora
