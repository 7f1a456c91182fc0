/*
 * Forwards the console's calls to a SerialLink and a UiTimer and hands their signals back through
 * stored callbacks. A successful open by port number records origin_, which a later reopen uses to
 * find the device's present path. When that search fails, missing_ holds the failure and
 * LastOpenFailure reports it ahead of the link's own.
 */
#include "control/SystemIo.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <utility>

#include "link/PortPath.h"
#include "link/SleepMs.h"

namespace pelmora {

SerialLinkPort::SerialLinkPort() {
    // events_ is looked up at each signal, so handlers may be set or replaced later; a byte
    // arriving with no handler is dropped.
    QObject::connect(&link_, &SerialLink::ByteReceived, &link_, [this](int value) {
        if (events_.byteReceived) events_.byteReceived(value);
    });
    QObject::connect(&link_, &SerialLink::LinkLost, &link_, [this] {
        if (events_.linkLost) events_.linkLost();
    });
}

void SerialLinkPort::SetEvents(Events events) {
    events_ = std::move(events);
}

void SerialLinkPort::SetPortNumber(std::int32_t n) {
    link_.SetPortNumber(n);
}

void SerialLinkPort::SetBaudRate(std::int32_t rate) {
    link_.SetBaudRate(rate);
}

bool SerialLinkPort::OpenPort() {
    missing_.reset();
    device_ = QFile::encodeName(DevicePathForPort(link_.PortNumber())).toStdString();
    const bool opened = link_.OpenPort();
    // Recorded only on success: a failed open keeps the earlier origin, while device_ already
    // names the path just tried.
    if (opened) origin_ = OriginOf(QFile::encodeName(NameOfPort(link_.PortNumber())).toStdString());
    return opened;
}

bool SerialLinkPort::ReopenPort() {
    // Until an open by number has succeeded there is nothing to search for, so the port number is
    // used.
    if (!origin_) return OpenPort();
    missing_.reset();
    const auto where = WhereNow(*origin_);
    if (!where) {
        link_.ClosePort();
        device_ = origin_->viaLink ? origin_->named : origin_->opened;
        // The link was never asked to open, so the failure is made up here as ENOENT.
        missing_ = OpenFailure{OpenFailureReason::NoSuchDevice, device_, ENOENT, {}};
        return false;
    }
    device_ = *where;
    return link_.OpenDevice(*where);
}

std::optional<OpenFailure> SerialLinkPort::LastOpenFailure() const {
    if (missing_) return missing_;
    return link_.LastOpenFailure();
}

void SerialLinkPort::ClosePort() {
    link_.ClosePort();
}

bool SerialLinkPort::SendBytes(std::span<const std::uint8_t> bytes) {
    return link_.SendBytes(bytes);
}

void SerialLinkPort::DeliverPending() {
    link_.DeliverPending();
}

void SerialLinkPort::SleepMs(std::int32_t ms) {
    // The qualification is needed: a plain SleepMs would name this member and recurse.
    pelmora::SleepMs(ms);
}

std::int64_t SerialLinkPort::NowMs() const {
    using namespace std::chrono;
    // The steady clock ignores changes to the wall clock; only differences between two values mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

UiTimerPort::UiTimerPort() {
    QObject::connect(&timer_, &UiTimer::TimerTick, &timer_, [this] {
        if (tick_) tick_();
    });
}

void UiTimerPort::SetPeriod(std::int32_t ms) {
    timer_.SetPeriod(ms);
}

std::int32_t UiTimerPort::Period() const {
    return timer_.Period();
}

void UiTimerPort::SetBeforeTick(std::function<void()> beforeTick) {
    timer_.SetBeforeTick(std::move(beforeTick));
}

void UiTimerPort::SetTick(std::function<void()> tick) {
    tick_ = std::move(tick);
}

}  // namespace pelmora
