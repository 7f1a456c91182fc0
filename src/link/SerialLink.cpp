#include "link/SerialLink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "link/LinkWorker.h"
#include "link/PortPath.h"

namespace pelmora {

SerialLink::SerialLink(QObject* parent)
    : QObject(parent),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      wakeError_(wakeFd_ < 0 ? errno : 0) {
    if (wakeFd_ >= 0) {
        wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(wakeNotifier_, &QSocketNotifier::activated, this, &SerialLink::onWake);
    }
}

SerialLink::~SerialLink() {
    ClosePort();
    delete wakeNotifier_;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void SerialLink::SetPortNumber(std::int32_t n) {
    portNumber_ = std::max(n, 1);
}

void SerialLink::SetBaudRate(std::int32_t rate) {
    baudRate_ = std::max(rate, 0);
}

bool SerialLink::OpenPort() {
    return OpenDevice(QFile::encodeName(DevicePathForPort(portNumber_)).toStdString());
}

bool SerialLink::OpenDevice(std::string device) {
    ClosePort();
    lastOpenFailure_.reset();
    droppedBytes_ = 0;
    if (wakeFd_ < 0) {
        lastOpenFailure_ = OpenFailure{OpenFailureReason::Other, device, wakeError_, {}};
        return false;
    }
    auto worker =
        std::make_unique<LinkWorker>(std::move(device), baudRate_, [this] { postDelivery(); });
    if (auto failure = worker->Open()) {
        lastOpenFailure_ = std::move(failure);
        return false;
    }
    worker_ = std::move(worker);
    return true;
}

void SerialLink::ClosePort() {
    ++closes_;
    worker_.reset();
    lostReported_ = false;
}

bool SerialLink::IsOpen() const {
    return worker_ != nullptr;
}

int SerialLink::LineDescriptor() const {
    return worker_ ? worker_->LineDescriptor() : -1;
}

bool SerialLink::SendBytes(std::span<const std::uint8_t> bytes) {
    if (!worker_ || worker_->DeviceGone()) return false;
    if (bytes.empty()) return true;
    ++sends_;
    return worker_->Write(bytes);
}

std::size_t SerialLink::UndeliveredBytes() const {
    return worker_ ? worker_->Queued() : 0;
}

void SerialLink::DeliverPending() {
    if (!worker_) return;
    // A handler that lands here again would overtake the rest of this batch.
    if (delivering_) {
        redeliver_ = true;
        return;
    }
    const LinkWorker::Batch batch = worker_->TakeBatch();
    droppedBytes_ += batch.dropped;
    const QPointer<SerialLink> self(this);
    delivering_ = true;
    deliver(batch.bytes, batch.deviceGone, self);
    if (!self) return;
    delivering_ = false;
    // The wake-up taken by the nested call is owed now, also when a handler reopened the link
    // on the way: it may have been the new worker's first, and the worker sends no other until
    // its queue has been taken.
    if (std::exchange(redeliver_, false)) postDelivery();
}

void SerialLink::deliver(const std::vector<std::uint8_t>& bytes, bool deviceGone,
                         const QPointer<SerialLink>& self) {
    const std::uint64_t closes = closes_;
    const std::uint64_t sends = sends_;
    for (const std::uint8_t b : bytes) {
        emit ByteReceived(b);
        if (!self || closes != closes_) return;
        // A handler sent a frame: the rest of the batch answers an earlier request.
        if (sends != sends_) break;
    }
    if (deviceGone && !lostReported_) {
        lostReported_ = true;
        emit LinkLost();
    }
}

void SerialLink::postDelivery() {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t knocked = ::write(wakeFd_, &one, sizeof one);
}

void SerialLink::onWake() {
    std::uint64_t knocks = 0;
    // Only empties the counter: one delivery takes everything queued by then.
    [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &knocks, sizeof knocks);
    DeliverPending();
}

}  // namespace pelmora
