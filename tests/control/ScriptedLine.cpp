/*
 * Simulates a serial line and its timers on one shared clock, now_. Scripted answers queue in
 * arrivals_ by time, move to waiting_ once the clock reaches them, and leave byte by byte through
 * the byteReceived handler. Run drives this by jumping from one event to the next, while SleepMs
 * moves the clock without firing a timer or handing on a byte.
 */
#include "ScriptedLine.h"

#include <algorithm>
#include <utility>

namespace pelmora::seam {

void FakeTimer::SetPeriod(std::int32_t ms) {
    ms = std::max(ms, 0);
    // Setting the period already in force keeps the phase: the next tick stays where it was due.
    if (ms == period_) return;
    period_ = ms;
    ++changes_;
    due_.reset();
    if (ms > 0) due_ = now_ + ms;
}

void FakeTimer::SetBeforeTick(std::function<void()> beforeTick) {
    beforeTick_ = std::move(beforeTick);
}

void FakeTimer::SetTick(std::function<void()> tick) {
    tick_ = std::move(tick);
}

void FakeTimer::Fire() {
    // Needs a due time, which Run checks first. The count reveals a SetPeriod in the hook, even
    // one that stops the timer and restarts it at the same period.
    const std::uint64_t changes = changes_;
    *due_ += period_;
    // With period 600, due 600 and now 1500, adding one period gives 1200, already past, so the
    // next tick is due at 2100.
    if (*due_ <= now_) due_ = now_ + period_;
    if (beforeTick_) beforeTick_();
    if (changes == changes_ && tick_) tick_();
}

void ScriptedLine::SetEvents(Events events) {
    events_ = std::move(events);
}

bool ScriptedLine::OpenPort() {
    ClosePort();
    ++openAttempts_;
    lastOpenFailure_ = openFailure;
    open_ = !openFailure;
    return open_;
}

void ScriptedLine::Lose() {
    if (!open_) return;
    arrivals_.clear();
    waiting_.clear();
    // open_ is still true here; only ClosePort clears it.
    if (events_.linkLost) events_.linkLost();
}

void ScriptedLine::ClosePort() {
    if (open_) ++opens_;
    open_ = false;
    arrivals_.clear();
    waiting_.clear();
}

bool ScriptedLine::SendBytes(std::span<const std::uint8_t> bytes) {
    if (!open_) return false;
    if (sendFails && sendFails(Bytes(bytes.begin(), bytes.end()))) return false;
    // As the real link: bytes received before a frame goes out answer an earlier request and
    // are never handed on after it.
    takeArrived();
    waiting_.clear();
    const Bytes frame(bytes.begin(), bytes.end());
    sent_.push_back({now_, frame});
    if (answer) {
        for (Answer& a : answer(frame)) ArriveAt(now_ + a.afterMs, std::move(a.bytes));
    }
    return true;
}

void ScriptedLine::DeliverPending() {
    takeArrived();
    // Handlers may send, which clears waiting_, so the loop walks its own copy.
    const Bytes batch = std::exchange(waiting_, {});
    // Catches a handler that closes and reopens the port, where open_ alone would look unchanged.
    const std::uint64_t opens = opens_;
    for (std::uint8_t b : batch) {
        // A handler that closed the link ends the batch, as the real link does.
        if (!open_ || opens != opens_) return;
        if (events_.byteReceived) events_.byteReceived(b);
    }
}

void ScriptedLine::SleepMs(std::int32_t ms) {
    now_ += std::max(ms, 0);
    takeArrived();
}

void ScriptedLine::ArriveAt(std::int64_t atMs, Bytes bytes) {
    // Arrivals with equal times keep the order in which they were added.
    const auto later = std::upper_bound(
        arrivals_.begin(), arrivals_.end(), atMs,
        [](std::int64_t t, const Arrival& a) { return t < a.atMs; });
    arrivals_.insert(later, {atMs, std::move(bytes)});
}

void ScriptedLine::Run(std::int64_t ms) {
    const std::int64_t end = now_ + ms;
    for (;;) {
        const std::optional<std::int64_t> next = nextEvent();
        if (!next || *next > end) break;
        // After a sleep an event may lie in the past; the clock must not go back to it.
        now_ = std::max(now_, *next);
        takeArrived();
        for (FakeTimer* timer : {&pollTimer_, &logTimer_, &retryTimer_, &ageTimer_}) {
            if (timer->Due() && *timer->Due() <= now_) timer->Fire();
        }
        DeliverPending();
    }
    now_ = std::max(now_, end);
    takeArrived();
    DeliverPending();
}

void ScriptedLine::takeArrived() {
    auto arrived = arrivals_.begin();
    for (; arrived != arrivals_.end() && arrived->atMs <= now_; ++arrived) {
        // Bytes that arrive while the port is closed are lost, not kept for the next open.
        if (open_) waiting_.insert(waiting_.end(), arrived->bytes.begin(), arrived->bytes.end());
    }
    arrivals_.erase(arrivals_.begin(), arrived);
}

std::optional<std::int64_t> ScriptedLine::nextEvent() const {
    std::optional<std::int64_t> next;
    const auto consider = [&](std::optional<std::int64_t> t) {
        if (t && (!next || *t < *next)) next = t;
    };
    if (!arrivals_.empty()) consider(arrivals_.front().atMs);
    if (!waiting_.empty()) consider(now_);
    consider(pollTimer_.Due());
    consider(logTimer_.Due());
    consider(retryTimer_.Due());
    consider(ageTimer_.Due());
    return next;
}

}  // namespace pelmora::seam
