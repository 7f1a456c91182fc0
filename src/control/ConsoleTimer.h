#pragma once

// A periodic timer of the window (时钟1, 时钟2) as the handlers see it, whose ticks never pile
// up. The program plugs in a real timer; a test one it fires itself.

#include <cstdint>
#include <functional>

namespace pelmora {

class ConsoleTimer {
  public:
    virtual ~ConsoleTimer() = default;

    // 0 stops it. The same period keeps a running countdown's phase; another one starts a
    // full period from now.
    virtual void SetPeriod(std::int32_t ms) = 0;
    virtual std::int32_t Period() const = 0;

    // Runs at the start of every tick; a tick whose beforeTick changed the period goes no
    // further.
    virtual void SetBeforeTick(std::function<void()> beforeTick) = 0;
    virtual void SetTick(std::function<void()> tick) = 0;
};

}  // namespace pelmora
