#pragma once

// The serial port to the load. A worker thread alone opens, reads, writes and closes it;
// received bytes reach the UI thread as one ByteReceived per byte, in order.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/DeviceLock.h"

class QSocketNotifier;

namespace pelmora {

class LinkWorker;

class SerialLink : public QObject {
    Q_OBJECT
  public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;  // closes the port

    void SetPortNumber(std::int32_t n);  // below 1 is stored as 1
    std::int32_t PortNumber() const { return portNumber_; }
    void SetBaudRate(std::int32_t rate);  // negative is stored as 0
    std::int32_t BaudRate() const { return baudRate_; }

    bool OpenPort();
    // The same for a device named outright: a lost device taken back where it is now.
    bool OpenDevice(std::string device);
    void ClosePort();
    bool IsOpen() const;
    // The open line, for an off guard to inherit; -1 when not open.
    int LineDescriptor() const;
    // Why the last OpenPort failed; nothing after one that succeeded.
    const std::optional<OpenFailure>& LastOpenFailure() const { return lastOpenFailure_; }

    // Blocks until the worker has written the frame (bounded by the write time-out).
    // False when the link is not open, the device is gone or the write failed. Bytes received
    // before a frame goes out are never delivered after it: they answer an earlier request.
    bool SendBytes(std::span<const std::uint8_t> bytes);

    // Raises ByteReceived for every byte queued so far; called before each timer tick.
    void DeliverPending();
    // Bytes read and waiting for delivery.
    std::size_t UndeliveredBytes() const;
    // Bytes dropped since OpenPort because the delivery queue was full.
    std::uint64_t DroppedBytes() const { return droppedBytes_; }

  signals:
    void ByteReceived(int value);
    // The device went away while open (hang-up, adapter pulled). Raised once per open.
    void LinkLost();

  private:
    void postDelivery();  // safe from any thread
    void onWake();
    void deliver(const std::vector<std::uint8_t>& bytes, bool deviceGone,
                 const QPointer<SerialLink>& self);

    // The worker's knock on the UI thread: an eventfd watched by the UI thread's event loop.
    const int wakeFd_;
    const int wakeError_;
    QSocketNotifier* wakeNotifier_ = nullptr;
    std::int32_t portNumber_ = 1;
    std::int32_t baudRate_ = 19200;
    std::unique_ptr<LinkWorker> worker_;
    std::optional<OpenFailure> lastOpenFailure_;
    std::uint64_t droppedBytes_ = 0;
    // Bumped by every close and every send, so that a batch in delivery stops when its link
    // is closed or a frame goes out.
    std::uint64_t closes_ = 0;
    std::uint64_t sends_ = 0;
    bool delivering_ = false;
    bool redeliver_ = false;  // a wake-up came while a batch was being delivered
    bool lostReported_ = false;
};

}  // namespace pelmora
