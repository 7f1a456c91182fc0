#pragma once

// The serial port to the load. A worker thread alone opens, reads, writes and closes it;
// received bytes reach the UI thread as one ByteReceived per byte, in order.

#include <QObject>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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
    void ClosePort();
    bool IsOpen() const;

    // Blocks until the worker has written the frame (bounded by the write time-out).
    // False when the link is not open, the device is gone or the write failed.
    bool SendBytes(std::span<const std::uint8_t> bytes);

    // Raises ByteReceived for every byte queued so far; called before each timer tick.
    void DeliverPending();

  signals:
    void ByteReceived(int value);
    // The device went away while open (hang-up, adapter pulled). Raised once per open.
    void LinkLost();

  private:
    void postDelivery();  // safe from any thread
    // False when a handler closed or destroyed the link on the way.
    bool deliver(const std::vector<std::uint8_t>& bytes, bool deviceGone);

    std::int32_t portNumber_ = 1;
    std::int32_t baudRate_ = 19200;
    std::unique_ptr<LinkWorker> worker_;
    // Bumped by every close, so a batch in delivery stops when its link is closed.
    std::uint64_t generation_ = 0;
    bool delivering_ = false;
    bool redeliver_ = false;  // a wake-up came while a batch was being delivered
    bool lostReported_ = false;
};

}  // namespace pelmora
