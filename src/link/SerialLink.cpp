#include "link/SerialLink.h"

#include <QPointer>
#include <algorithm>
#include <utility>

#include "link/LinkWorker.h"
#include "link/PortPath.h"

namespace pelmora {

SerialLink::SerialLink(QObject* parent) : QObject(parent) {}

SerialLink::~SerialLink() {
    ClosePort();
}

void SerialLink::SetPortNumber(std::int32_t n) {
    portNumber_ = std::max(n, 1);
}

void SerialLink::SetBaudRate(std::int32_t rate) {
    baudRate_ = std::max(rate, 0);
}

bool SerialLink::OpenPort() {
    ClosePort();
    auto worker = std::make_unique<LinkWorker>(DevicePathForPort(portNumber_), baudRate_,
                                               [this] { postDelivery(); });
    if (!worker->Open()) {
        return false;
    }
    worker_ = std::move(worker);
    return true;
}

void SerialLink::ClosePort() {
    ++generation_;
    worker_.reset();
    lostReported_ = false;
}

bool SerialLink::IsOpen() const {
    return worker_ != nullptr;
}

bool SerialLink::SendBytes(std::span<const std::uint8_t> bytes) {
    if (!worker_ || worker_->DeviceGone()) {
        return false;
    }
    return bytes.empty() || worker_->Write(bytes);
}

void SerialLink::DeliverPending() {
    if (!worker_) {
        return;
    }
    // A handler that lands here again would overtake the rest of this batch.
    if (delivering_) {
        redeliver_ = true;
        return;
    }
    const LinkWorker::Batch batch = worker_->TakeBatch();
    const QPointer<SerialLink> self(this);
    const std::uint64_t generation = generation_;
    delivering_ = true;
    for (const std::uint8_t b : batch.bytes) {
        emit ByteReceived(b);
        if (!self) {
            return;
        }
        if (generation != generation_) {
            delivering_ = redeliver_ = false;
            return;
        }
    }
    delivering_ = false;
    if (batch.deviceGone && !lostReported_) {
        lostReported_ = true;
        emit LinkLost();
    }
    if (std::exchange(redeliver_, false)) {
        postDelivery();
    }
}

void SerialLink::postDelivery() {
    QMetaObject::invokeMethod(
        this, [this] { DeliverPending(); }, Qt::QueuedConnection);
}

}  // namespace pelmora
