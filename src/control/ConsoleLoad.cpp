/*
 * Lets a program's thread drive a load over a connection that the UI thread owns. Apply posts a
 * write to the UI thread and sleeps on changed_; CommandJudged hands it the verdict, and the next
 * settings block from BlockDecoded shows whether the value held. The handlers on the UI thread
 * change the shared state under mutex_ and then notify, and the waiting methods test that state
 * again when they wake. A stop, a lost link and a closed link are separate flags, since only a
 * lost link can come back. Link events are queued by those handlers and told on the program's
 * thread by Tend.
 */
#include "control/ConsoleLoad.h"

#include <QMetaObject>

#include "control/Console.h"
#include "master/LoadRegisters.h"

namespace pelmora {
namespace {

using Clock = std::chrono::steady_clock;
using ctl::CtlFailure;
using ctl::ExitStatus;

// A command waits for its slot behind whatever the operator queued before it.
constexpr std::chrono::seconds kVerdictWait{10};
// The next settings block after a command: the slot it took, then two polls at most.
constexpr auto kReadBackWait = 2 * ConsoleLoad::kBlockPeriod + std::chrono::milliseconds(600);
// There is one kind of stop here, so the code only says that it happened; the reason is kept in
// stop_ and NameOf ignores its argument.
constexpr int kStopCode = 1;

// Register and value must both match: a write of some other value to the input register is neither
// on nor off and goes out as a plain Write.
bool IsOff(const ctl::RegisterWrite& write) {
    return write.reg == ctl::kInputRegister && write.value == ctl::kInputOff;
}

bool IsOn(const ctl::RegisterWrite& write) {
    return write.reg == ctl::kInputRegister && write.value == ctl::kInputOn;
}

QueuedCommand CommandOf(const ctl::RegisterWrite& write) {
    if (IsOn(write)) return {QueuedCommand::Kind::LoadOn, {}, nullptr};
    if (IsOff(write)) return {QueuedCommand::Kind::LoadOff, {}, nullptr};
    return {QueuedCommand::Kind::Write, {}, nullptr, 1, write.reg, write.value};
}

std::string WriteText(const ctl::RegisterWrite& w) {
    return "the write of " + w.show(w.value) + " to " + w.name + " (register " +
           std::to_string(w.reg) + ")";
}

}  // namespace

// The link's details are copied here so that the program's thread can read them under mutex_
// without touching the console. A console that is not connected starts this load as down, so the
// first LinkOpened counts as the link coming back and not as a change of unit.
ConsoleLoad::ConsoleLoad(Console& console, std::string guardProgram)
    : console_(console),
      guardProgram_(std::move(guardProgram)),
      device_(console.Device()),
      unit_(console.Unit()),
      lineFd_(console.LineDescriptor()),
      origin_(console.Origin()),
      fingerprint_(console.Fingerprint()),
      down_(!console.Connected()) {
    console_.SetLoadWatcher(this);
}

ConsoleLoad::~ConsoleLoad() {
    console_.SetLoadWatcher(nullptr);
}

// A queued connection never runs the work inside this call, only later from the event loop of the
// thread this object lives in. That keeps the console's queue on the UI thread.
void ConsoleLoad::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// The stop is recorded and the waiters woken before the off is queued, so an Apply that begins in
// between already finds stop_ set. The first reason given stays; a second Stop queues another off
// but does not rename the stop.
void ConsoleLoad::StopNow(const std::string& why) {
    {
        const std::lock_guard lock(mutex_);
        if (!stop_) stop_ = why;
        // The off goes whether or not the program switched the input on: a Stop that leaves
        // the load as it found it costs one write.
        stopOffQueued_ = true;
        // frame[3] is compared as the register number. Taking away a waiting write to any other
        // register ends AwaitVerdict at once, which then reports the stop; a waiting write to the
        // input register stays, to be judged by its own reply.
        if (pending_ && pending_->frame[3] != ctl::kInputRegister) pending_.reset();
    }
    changed_.notify_all();
    console_.QueueProgramCommand({QueuedCommand::Kind::LoadOff, {}, nullptr});
}

bool ConsoleLoad::InputOurs() const {
    const std::lock_guard lock(mutex_);
    return inputOurs_;
}

std::string ConsoleLoad::Device() const {
    const std::lock_guard lock(mutex_);
    return device_;
}

int ConsoleLoad::Unit() const {
    const std::lock_guard lock(mutex_);
    return unit_;
}

// Reads device_ and unit_ without locking, so the caller must hold mutex_. Locking here would
// hang, as the mutex is not recursive and the callers already have it.
CtlFailure ConsoleLoad::Failure(ExitStatus status, const std::string& text) const {
    return CtlFailure(status, device_ + ": unit " + std::to_string(unit_) + " " + text);
}

// pending_ is filled before the command is posted, so its verdict cannot arrive while there is
// nothing to match it with. Only one write can be pending at a time.
void ConsoleLoad::Queue(const ctl::RegisterWrite& write, std::unique_lock<std::mutex>& lock) {
    const QueuedCommand command = CommandOf(write);
    pending_ = Pending{WriteRegisterFrame(static_cast<std::uint8_t>(unit_), write.reg, write.value),
                       Outcome::Waiting, std::nullopt};
    // The lock is let go while posting, and a Stop may clear pending_ in that gap. Nothing is
    // missed: AwaitVerdict tests the state before it first sleeps.
    lock.unlock();
    Post([this, command] { console_.QueueProgramCommand(command); });
    lock.lock();
}

// Returns the verdict on the pending write, which may be empty, and throws if none came. In each
// case pending_ is empty afterwards, so a late reply finds nothing to settle.
std::optional<CommandVerdict> ConsoleLoad::AwaitVerdict(const ctl::RegisterWrite& write,
                                                       std::unique_lock<std::mutex>& lock) {
    const auto deadline = Clock::now() + kVerdictWait;
    const bool judged = changed_.wait_until(lock, deadline, [this] {
        return !pending_ || pending_->outcome != Outcome::Waiting || closed_ || down_;
    });
    // A verdict that did come counts even if the link went down or closed in the meantime. Without
    // one, the lost link is reported ahead of the stop, because the write may have reached the
    // load by then.
    if (!pending_ || !judged || pending_->outcome != Outcome::Judged) {
        pending_.reset();
        if (down_ && !closed_) {
            throw Failure(ExitStatus::NoAnswer,
                          "was lost during " + WriteText(write) + "; the load's state is unknown");
        }
        if (stop_ && !IsOff(write)) {
            throw Failure(ExitStatus::Interrupted,
                          "was not sent " + WriteText(write) + ": stopped by " + *stop_);
        }
        throw Failure(ExitStatus::NoAnswer, "was not sent " + WriteText(write) +
                                                " (it waited " +
                                                std::to_string(kVerdictWait.count()) +
                                                " s for its turn on the line)");
    }
    const auto verdict = pending_->verdict;
    pending_.reset();
    return verdict;
}

// Returns normally only when the next settings block shows the value, or when a confirmed off was
// the last thing before the console closed the link. Each other outcome throws. After a stop only
// an off gets past the first check.
void ConsoleLoad::Apply(const ctl::RegisterWrite& write) {
    std::unique_lock lock(mutex_);
    if (stop_ && !IsOff(write)) {
        throw Failure(ExitStatus::Interrupted,
                      "was not sent " + WriteText(write) + ": stopped by " + *stop_);
    }
    if (down_ && !closed_) {
        throw Failure(ExitStatus::NoAnswer, "is away: " + WriteText(write) + " was not sent");
    }
    // The Stop's off is already on its way: the program's own would be a second one.
    std::optional<CommandVerdict> verdict;
    // StopNow and LinkClosing set this flag. The wait is then for the verdict on that off, and
    // nothing new is queued.
    if (IsOff(write) && stopOffQueued_) {
        verdict = AwaitStopOff(write, lock);
    } else {
        Queue(write, lock);
        verdict = AwaitVerdict(write, lock);
    }
    // Set before the checks below can throw: an on that was echoed but could not be read back
    // still counts as ours, until an off is confirmed.
    if (IsOn(write)) inputOurs_ = true;
    // Only a refusal ends the matter here. While the link is open, any other verdict, even an
    // empty one, goes on to the read-back, which decides by what the load holds.
    if (verdict == CommandVerdict::Rejected) {
        throw Failure(ExitStatus::ExceptionReply, "refused " + WriteText(write));
    }
    // The console closed the link itself after this off went out: its echo is the last word.
    if (closed_) {
        if (verdict == CommandVerdict::Confirmed && IsOff(write)) {
            inputOurs_ = false;
            return;
        }
        throw Failure(ExitStatus::NoAnswer, "cannot be read back after " + WriteText(write) +
                                                ": the console closed the link");
    }
    // The count is taken after the verdict, so a block decoded earlier cannot pass for the
    // read-back. With settingsCount_ at 41, only block 42 or a later one will do, and it has 2 x
    // 1200 + 600 = 3000 ms to come.
    const auto readBack = AwaitBlock(true, settingsCount_, Clock::now() + kReadBackWait, lock);
    if (!readBack) {
        std::string text = "did not answer the read-back of " + write.name + " after " +
                           WriteText(write) + "; the load's state is unknown";
        if (IsOn(write)) text += ", the input may be on";
        throw Failure(ExitStatus::NoAnswer, text);
    }
    // Whatever was measured before this held says nothing of the load now.
    measurementsTaken_ = measurementsCount_;
    // The block is indexed by register number, so write.reg must lie within it.
    const std::uint16_t held = readBack->registers[write.reg];
    if (held != write.value) {
        throw Failure(ExitStatus::VerifyFailed,
                      "was asked for " + write.show(write.value) + " in " + write.name +
                          " (register " + std::to_string(write.reg) + ") and holds " +
                          write.show(held) + "; the load may limit it: check the load");
    }
    // Reached only when the load was read back as off; an off that failed anywhere above leaves
    // the input marked as ours.
    if (IsOff(write)) inputOurs_ = false;
}

// closed_ does not end this wait, unlike the one in AwaitVerdict: when the console closes its
// link, the verdict on this off is still to come. On a timeout both flags stay as they are, so a
// repeated off waits for the same verdict again.
std::optional<CommandVerdict> ConsoleLoad::AwaitStopOff(const ctl::RegisterWrite& write,
                                                        std::unique_lock<std::mutex>& lock) {
    const bool judged = changed_.wait_until(lock, Clock::now() + kVerdictWait, [this] {
        return stopOff_.has_value() || down_;
    });
    if (!judged || !stopOff_) {
        throw Failure(ExitStatus::NoAnswer, "was not sent " + WriteText(write) +
                                                (down_ ? ": the device went away" : ""));
    }
    // This takes off the outer optional, which says that a verdict came. The inner one may still
    // be empty, for an off that could not be sent.
    const auto verdict = *stopOff_;
    // A second attempt needs an off of its own.
    stopOff_.reset();
    stopOffQueued_ = false;
    return verdict;
}

// The block is chosen by reference, so the wait sees what BlockDecoded stores meanwhile; the
// caller gets a copy, which stays valid once the lock is released.
std::optional<ConsoleLoad::Block> ConsoleLoad::AwaitBlock(bool settings, std::uint64_t after,
                                                          Clock::time_point deadline,
                                                          std::unique_lock<std::mutex>& lock) {
    const auto& block = settings ? settings_ : measurements_;
    const bool came = changed_.wait_until(lock, deadline, [&] {
        return (block && block->number > after) || closed_ || down_;
    });
    // The wait also ends when the link is lost or closed, so waking up does not prove that a new
    // block is there.
    if (!came || !block || block->number <= after) return std::nullopt;
    return block;
}

// Sends nothing: it waits for a block that the console's polls bring after this call, even if a
// recent one is at hand. measurementsTaken_ is not moved, so Latest may still return the same
// measurements.
std::variant<ctl::RegisterBlock, ctl::ExchangeError> ConsoleLoad::TryReadBlock(
    ctl::RegisterKind kind) {
    std::unique_lock lock(mutex_);
    const bool settings = kind == ctl::RegisterKind::Holding;
    if (down_ || closed_) return ctl::ExchangeError{ctl::ExchangeFailure::LinkLost};
    const auto block = AwaitBlock(settings, settings ? settingsCount_ : measurementsCount_,
                                  Clock::now() + kReadBackWait, lock);
    if (!block) return ctl::ExchangeError{ctl::ExchangeFailure::NoAnswer};
    return block->registers;
}

// TryReadBlock takes the mutex itself, so the lock for the error text may be taken only after it
// has returned. The link is looked at again then, to tell a missing connection from a silent load.
ctl::RegisterBlock ConsoleLoad::ReadBlock(ctl::RegisterKind kind) {
    const auto read = TryReadBlock(kind);
    if (const auto* block = std::get_if<ctl::RegisterBlock>(&read)) return *block;
    const std::string what =
        kind == ctl::RegisterKind::Holding ? "the settings" : "the measurements";
    const std::lock_guard lock(mutex_);
    if (down_ || closed_) {
        throw Failure(ExitStatus::NoAnswer, "cannot be read: the console is not connected");
    }
    throw Failure(ExitStatus::NoAnswer, "did not send " + what + " within " +
                                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kReadBackWait).count()) +
                                            " ms; check the cable, the unit (设备ID) and that "
                                            "the load is switched on");
}

// Never throws for a missing block but returns the error inside the reading. With
// measurementsTaken_ at 7 and block 9 already stored, block 9 comes back at once and 8 is passed
// over. After a stop it does not wait at all.
ctl::Reading ConsoleLoad::Latest() {
    std::unique_lock lock(mutex_);
    ctl::Reading reading;
    reading.unit = unit_;
    reading.time = std::chrono::system_clock::now();
    // A reading is taken once: the program waits for the next block rather than count one
    // twice, but not past the age at which a value stops looking live.
    const auto block = stop_ ? std::nullopt
                             : AwaitBlock(false, measurementsTaken_,
                                          Clock::now() + std::chrono::milliseconds(2400), lock);
    if (!block) {
        reading.measurementsError = ctl::ExchangeError{
            down_ ? ctl::ExchangeFailure::LinkLost : ctl::ExchangeFailure::NoAnswer};
        return reading;
    }
    measurementsTaken_ = block->number;
    reading.time = block->at;
    reading.measurements = block->registers;
    // The settings are the last ones stored, with no check of their age; they are missing until
    // this link has brought a block of them.
    if (settings_) reading.settings = settings_->registers;
    return reading;
}

// The handler runs on the calling thread with the lock released, so it may call methods of this
// object that lock. It is copied first, since SetLinkEvents could replace it meanwhile. Without a
// handler the events are discarded.
void ConsoleLoad::Tend() {
    std::unique_lock lock(mutex_);
    while (!events_.empty()) {
        const auto event = events_.front();
        events_.pop_front();
        const LinkEvents tell = linkEvents_;
        lock.unlock();
        if (tell) tell(event);
        lock.lock();
    }
}

bool ConsoleLoad::Down() const {
    const std::lock_guard lock(mutex_);
    return down_;
}

// The stop source is asked before the deadline is checked, so a stop that arrives right at the
// deadline is still returned. A deadline already past still gets one full pass.
std::optional<int> ConsoleLoad::WaitUntil(ctl::StopSource& stops, Clock::time_point deadline) {
    for (;;) {
        Tend();
        // Another stop source is looked at every tenth of a second; this one wakes the wait.
        const auto step = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
        {
            std::unique_lock lock(mutex_);
            changed_.wait_until(lock, step, [this] { return stop_ || !events_.empty(); });
        }
        Tend();
        // A deadline of now makes this a look without a wait. The lock above must be gone by here,
        // because stops may be this very object, whose WaitUntil locks the same mutex.
        if (const auto stop = stops.WaitUntil(Clock::now())) return stop;
        if (Clock::now() >= deadline) return std::nullopt;
    }
}

void ConsoleLoad::SetLinkEvents(LinkEvents events) {
    const std::lock_guard lock(mutex_);
    linkEvents_ = std::move(events);
}

ctl::OffGuardTarget ConsoleLoad::GuardTarget(std::optional<std::string> csv,
                                             Clock::duration lost) const {
    const std::lock_guard lock(mutex_);
    ctl::OffGuardTarget target;
    // The console's line holds its own lock: one descriptor is both.
    target.lineFd = lineFd_;
    target.lockFd = lineFd_;
    target.unit = unit_;
    target.device = device_;
    if (origin_) target.origin = *origin_;
    target.load = fingerprint_;
    target.csv = std::move(csv);
    // Rounded up, so the guard is never given less time than was asked: 1500.2 ms becomes 1501 ms.
    target.lost = std::chrono::ceil<std::chrono::milliseconds>(lost);
    target.program = guardProgram_;
    return target;
}

std::optional<int> ConsoleLoad::WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return stop_.has_value(); });
    if (stop_) return kStopCode;
    return std::nullopt;
}

std::string ConsoleLoad::NameOf(int) const {
    const std::lock_guard lock(mutex_);
    return stop_.value_or("a stop");
}

// The first block of a kind gets number 1, so a waiter that passes 0 accepts it. The counts
// outlive the blocks and only rise, which is what lets a waiter tell new from old by number alone.
void ConsoleLoad::BlockDecoded(bool settings, const BlockRegisters& registers) {
    {
        const std::lock_guard lock(mutex_);
        auto& block = settings ? settings_ : measurements_;
        auto& count = settings ? settingsCount_ : measurementsCount_;
        block = Block{registers, std::chrono::system_clock::now(), ++count};
        if (settings) fingerprint_ = console_.Fingerprint();
    }
    changed_.notify_all();
}

// Commands are matched by their whole frame, which does not say who queued them. One verdict on an
// off can therefore settle both the Stop's off and a program's off that was already waiting.
void ConsoleLoad::CommandJudged(const CommandFrame& frame, std::optional<CommandVerdict> verdict) {
    {
        const std::lock_guard lock(mutex_);
        const auto off = WriteRegisterFrame(static_cast<std::uint8_t>(unit_), ctl::kInputRegister,
                                            ctl::kInputOff);
        // An empty verdict still fills the outer optional, so AwaitStopOff wakes for an off that
        // could not be sent as well.
        if (stopOffQueued_ && frame == off) stopOff_ = verdict;
        if (pending_ && pending_->outcome == Outcome::Waiting && pending_->frame == frame) {
            pending_->outcome = Outcome::Judged;
            pending_->verdict = verdict;
        }
    }
    changed_.notify_all();
}

// Marking the write as Dropped wakes AwaitVerdict now instead of after its ten seconds; the entry
// itself is cleared there.
void ConsoleLoad::CommandsDropped() {
    {
        const std::lock_guard lock(mutex_);
        // An off that went ahead is the one to wait for; anything else of ours was dropped.
        if (pending_ && pending_->outcome == Outcome::Waiting &&
            pending_->frame[3] != ctl::kInputRegister) {
            pending_->outcome = Outcome::Dropped;
        }
    }
    changed_.notify_all();
}

// Both blocks are discarded so that nothing from before the link opened is taken for the load's
// present state. The counts carry on: if nine blocks had come, the next is number 10 and passes
// for new with each waiter.
void ConsoleLoad::LinkOpened() {
    {
        const std::lock_guard lock(mutex_);
        const bool back = down_;
        down_ = false;
        lineFd_ = console_.LineDescriptor();
        device_ = console_.Device();
        origin_ = console_.Origin();
        settings_.reset();
        measurements_.reset();
        if (back) {
            events_.push_back({ctl::LinkRecovery::Change::Back, losses_,
                               device_ + ": link back; the console took the device up again"});
        } else if (!stop_) {
            // The same link begun afresh is another unit: this program was not for it.
            stop_ = "a change of the unit (设备ID)";
        }
    }
    changed_.notify_all();
}

// A deliberate disconnect is final, as closed_ is never cleared, and it also stops the program. A
// loss leaves the program running, and is counted and told once however often it is reported
// before the link is back.
void ConsoleLoad::LinkEnded(bool lost) {
    {
        const std::lock_guard lock(mutex_);
        if (!lost) {
            closed_ = true;
            if (!stop_) stop_ = "the console's disconnect (断开)";
        } else if (!down_) {
            down_ = true;
            ++losses_;
            events_.push_back({ctl::LinkRecovery::Change::Lost, 0,
                               device_ + ": link lost; the console takes it up again once a "
                                         "second"});
        }
    }
    changed_.notify_all();
}

// Queues no off itself. It marks one as on its way, so that the program's own off waits for that
// verdict in AwaitStopOff, while a write still waiting in AwaitVerdict is given up.
bool ConsoleLoad::LinkClosing() {
    {
        const std::lock_guard lock(mutex_);
        if (!stop_) stop_ = "the console closing its link";
        // Past this the console holds no line: our off goes before it closes, and its echo
        // is the last word there can be.
        stopOffQueued_ = true;
        closed_ = true;
    }
    changed_.notify_all();
    return true;
}

}  // namespace pelmora
