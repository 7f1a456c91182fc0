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
    delivering_ = true;
    const bool whole = deliver(batch.bytes, batch.deviceGone);
    if (!self) {
        return;
    }
    delivering_ = false;
    if (std::exchange(redeliver_, false) && whole) {
        postDelivery();
    }
}

bool SerialLink::deliver(const std::vector<std::uint8_t>& bytes, bool deviceGone) {
    const QPointer<SerialLink> self(this);
    const std::uint64_t generation = generation_;
    const auto stillOpen = [&] { return self && generation == generation_; };
    for (const std::uint8_t b : bytes) {
        emit ByteReceived(b);
        if (!stillOpen()) {
            return false;
        }
    }
    if (deviceGone && !lostReported_) {
        lostReported_ = true;
        emit LinkLost();
    }
    return stillOpen();
}

void SerialLink::postDelivery() {
    QMetaObject::invokeMethod(
        this, [this] { DeliverPending(); }, Qt::QueuedConnection);
}

}  // namespace pelmora
