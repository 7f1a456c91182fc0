#pragma once

// A program's load over the console's connection. The program runs on a thread of its own;
// its writes wait in the console's queue for a poll slot like the operator's, its readings are
// the blocks the console's polls bring (each block every 1.2 s), and a write holds once the
// load echoed it and the next settings block shows it. Stop is off first: the off goes ahead
// of everything waiting, and nothing of the program is sent after it.

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "control/LoadWatcher.h"
#include "programs/ProgramLoad.h"

namespace pelmora {

class Console;

class ConsoleLoad final : public QObject,
                          public LoadWatcher,
                          public ctl::ProgramLoad,
                          public ctl::StopSource {
  public:
    // Each block comes every other poll.
    static constexpr std::chrono::milliseconds kBlockPeriod{1200};

    // On the UI thread; watches console until destroyed. guardProgram: the executable whose
    // off guard entry point a guard of this load runs (the console itself).
    ConsoleLoad(Console& console, std::string guardProgram);
    ~ConsoleLoad() override;

    // On the UI thread: the off goes ahead of everything, and the program is told to end.
    void StopNow(const std::string& why);
    // Whether the program has switched the input on and not confirmed it off since.
    bool InputOurs() const;

    // ProgramLoad, on the program's thread.
    std::string Device() const override;
    int Unit() const override;
    void Apply(const ctl::RegisterWrite& write) override;
    std::variant<ctl::RegisterBlock, ctl::ExchangeError> TryReadBlock(
        ctl::RegisterKind kind) override;
    ctl::RegisterBlock ReadBlock(ctl::RegisterKind kind) override;
    ctl::Reading Latest() override;
    void Tend() override;
    bool Down() const override;
    std::optional<int> WaitUntil(ctl::StopSource& stops, Clock::time_point deadline) override;
    void SetLinkEvents(LinkEvents events) override;
    ctl::OffGuardTarget GuardTarget(std::optional<std::string> csv,
                                    Clock::duration lost) const override;

    // StopSource: StopNow's stop.
    std::optional<int> WaitUntil(Clock::time_point deadline) override;
    std::string NameOf(int stop) const override;

    // LoadWatcher, on the UI thread.
    void BlockDecoded(bool settings, const BlockRegisters& registers) override;
    void CommandJudged(const CommandFrame& frame, std::optional<CommandVerdict> verdict) override;
    void CommandsDropped() override;
    void LinkOpened() override;
    void LinkEnded(bool lost) override;
    bool LinkClosing() override;

  private:
    struct Block {
        BlockRegisters registers{};
        std::chrono::system_clock::time_point at;
        std::uint64_t number = 0;  // counts up with every block of its kind
    };
    enum class Outcome { Waiting, Judged, Dropped };
    struct Pending {
        CommandFrame frame{};
        Outcome outcome = Outcome::Waiting;
        std::optional<CommandVerdict> verdict;
    };

    // The command on the UI thread's queue, and its verdict once it came; with the lock held.
    void Queue(const ctl::RegisterWrite& write, std::unique_lock<std::mutex>& lock);
    std::optional<CommandVerdict> AwaitVerdict(const ctl::RegisterWrite& write,
                                               std::unique_lock<std::mutex>& lock);
    // The verdict on the off a Stop queued, which the program's own off is.
    std::optional<CommandVerdict> AwaitStopOff(const ctl::RegisterWrite& write,
                                               std::unique_lock<std::mutex>& lock);
    // The next block of its kind after number, by the deadline; with the lock held.
    std::optional<Block> AwaitBlock(bool settings, std::uint64_t after, Clock::time_point deadline,
                                    std::unique_lock<std::mutex>& lock);
    ctl::CtlFailure Failure(ctl::ExitStatus status, const std::string& text) const;
    void Post(std::function<void()> work);

    Console& console_;
    const std::string guardProgram_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Block> settings_;
    std::optional<Block> measurements_;
    std::uint64_t settingsCount_ = 0;
    std::uint64_t measurementsCount_ = 0;
    // Measurements up to this one were taken before the last write held: not the load's now.
    std::uint64_t measurementsTaken_ = 0;
    std::optional<Pending> pending_;
    std::string device_;
    int unit_ = 1;
    int lineFd_ = -1;
    // For a guard to take the device back by, should it go away after a kill.
    std::optional<DeviceOrigin> origin_;
    std::optional<LoadFingerprint> fingerprint_;
    bool down_ = false;
    bool closed_ = false;  // the console closed the link on purpose: nothing more can be had
    std::deque<ctl::LinkRecovery::Event> events_;
    int losses_ = 0;
    LinkEvents linkEvents_;
    std::optional<std::string> stop_;
    bool stopOffQueued_ = false;
    // The verdict on that off, once it went out; nothing inside when it could not be sent.
    std::optional<std::optional<CommandVerdict>> stopOff_;
    bool inputOurs_ = false;
};

}  // namespace pelmora
