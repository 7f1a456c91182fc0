/*
 * Passes the time-outs of a QTimer on as TimerTick, running an optional hook ahead of each.
 * SetPeriod and onTimeout share a counter that shows whether the period changed while the hook
 * ran.
 */
#include "link/UiTimer.h"

#include <QPointer>
#include <algorithm>

namespace pelmora {

UiTimer::UiTimer(QObject* parent) : QObject(parent), timer_(this) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &UiTimer::onTimeout);
}

void UiTimer::SetPeriod(std::int32_t ms) {
    ms = std::max(ms, 0);
    if (ms == period_) {
        return;
    }
    period_ = ms;
    ++countdown_;
    timer_.stop();
    if (ms > 0) {
        timer_.start(ms);
    }
}

void UiTimer::SetBeforeTick(std::function<void()> hook) {
    beforeTick_ = std::move(hook);
}

void UiTimer::onTimeout() {
    const std::uint64_t countdown = countdown_;
    if (beforeTick_) {
        // The hook may close a window that owns this timer.
        const QPointer<UiTimer> self(this);
        beforeTick_();
        // Once the hook has destroyed this object, even reading countdown_ below would touch freed
        // memory.
        if (!self) {
            return;
        }
    }
    if (countdown == countdown_) {
        emit TimerTick();
    }
}

}  // namespace pelmora
