#pragma once

// The console's outside world for sequence tests: a line whose far end is a script and three
// timers, all on one clock of virtual milliseconds that only moves when a wait or the test
// moves it. Nothing here really sleeps.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/ConsoleLink.h"
#include "control/ConsoleTimer.h"

namespace pelmora::seam {

using Bytes = std::vector<std::uint8_t>;

class FakeTimer final : public ConsoleTimer {
  public:
    explicit FakeTimer(const std::int64_t& now) : now_(now) {}

    void SetPeriod(std::int32_t ms) override;
    std::int32_t Period() const override { return period_; }
    void SetBeforeTick(std::function<void()> beforeTick) override;
    void SetTick(std::function<void()> tick) override;

    std::optional<std::int64_t> Due() const { return due_; }
    // One tick, as the event loop runs it: the hook, then the tick unless the hook changed
    // the period. A tick missed while the UI thread was blocked comes once, not once per
    // period missed.
    void Fire();

  private:
    const std::int64_t& now_;
    std::int32_t period_ = 0;
    std::optional<std::int64_t> due_;
    std::uint64_t changes_ = 0;
    std::function<void()> beforeTick_;
    std::function<void()> tick_;
};

class ScriptedLine final : public ConsoleLink {
  public:
    struct Answer {
        std::int64_t afterMs;  // after the request's send, when the bytes have all arrived
        Bytes bytes;
    };
    struct Sent {
        std::int64_t atMs;
        Bytes bytes;
    };

    // What the far end answers to each frame the console sends; nothing by default.
    std::function<std::vector<Answer>(const Bytes& request)> answer;
    // Where the port number leads, and why an open fails; it succeeds without a reason.
    std::string device = "/dev/ttyUSB2";
    std::optional<OpenFailure> openFailure;
    // Frames whose write fails while the port is open; none by default.
    std::function<bool(const Bytes& frame)> sendFails;

    // ConsoleLink
    void SetEvents(Events events) override;
    void SetPortNumber(std::int32_t n) override { portNumber_ = n; }
    void SetBaudRate(std::int32_t rate) override { baudRate_ = rate; }
    bool OpenPort() override;
    // The script's device is the same device wherever it is: a reopen is an open.
    bool ReopenPort() override { return OpenPort(); }
    void ClosePort() override;
    std::string Device() const override { return device; }
    std::optional<OpenFailure> LastOpenFailure() const override { return lastOpenFailure_; }
    bool SendBytes(std::span<const std::uint8_t> bytes) override;  // drops what waits
    void DeliverPending() override;
    void SleepMs(std::int32_t ms) override;
    std::int64_t NowMs() const override { return now_; }

    // Bytes that will have been read off the line at atMs, waiting to be handed on.
    void ArriveAt(std::int64_t atMs, Bytes bytes);
    // The UI thread's event loop for ms of virtual time: due ticks and deliveries in time
    // order. At one instant a due tick is handled before the wake-up for bytes that arrived
    // at that instant: an order the console must not depend on.
    void Run(std::int64_t ms);

    std::int64_t Now() const { return now_; }
    bool IsOpen() const { return open_; }
    std::int32_t PortNumber() const { return portNumber_; }
    std::int32_t BaudRate() const { return baudRate_; }
    const std::vector<Sent>& SentFrames() const { return sent_; }
    FakeTimer& LogTimer() { return logTimer_; }
    FakeTimer& PollTimer() { return pollTimer_; }
    FakeTimer& RetryTimer() { return retryTimer_; }
    FakeTimer& AgeTimer() { return ageTimer_; }
    // The device goes away while open, as a pulled adapter: the link reports it.
    void Lose();
    int OpenAttempts() const { return openAttempts_; }

  private:
    struct Arrival {
        std::int64_t atMs;
        Bytes bytes;
    };
    void takeArrived();
    std::optional<std::int64_t> nextEvent() const;

    std::int64_t now_ = 0;
    FakeTimer logTimer_{now_};
    FakeTimer pollTimer_{now_};
    FakeTimer retryTimer_{now_};
    FakeTimer ageTimer_{now_};
    int openAttempts_ = 0;
    Events events_;
    bool open_ = false;
    std::optional<OpenFailure> lastOpenFailure_;
    std::uint64_t opens_ = 0;
    std::int32_t portNumber_ = 0;
    std::int32_t baudRate_ = 0;
    std::vector<Arrival> arrivals_;  // in time order
    Bytes waiting_;                  // read off the line, not yet handed on
    std::vector<Sent> sent_;
};

}  // namespace pelmora::seam
