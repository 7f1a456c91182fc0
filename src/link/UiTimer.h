#pragma once

// A periodic timer on the UI thread whose ticks never pile up.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace pelmora {

class UiTimer : public QObject {
    Q_OBJECT
  public:
    explicit UiTimer(QObject* parent = nullptr);

    // Negative counts as 0 (stopped). The same period keeps a running countdown's phase;
    // another one cancels a due tick and starts a full period from now.
    void SetPeriod(std::int32_t ms);
    std::int32_t Period() const { return period_; }

    // Runs at the start of every tick, before TimerTick: the console delivers waiting
    // received bytes here so that they always come before the tick.
    void SetBeforeTick(std::function<void()> hook);

  signals:
    void TimerTick();

  private:
    void onTimeout();

    QTimer timer_;
    std::int32_t period_ = 0;
    // Counts period changes, so a tick whose hook changed the period is not raised.
    std::uint64_t countdown_ = 0;
    std::function<void()> beforeTick_;
};

}  // namespace pelmora
