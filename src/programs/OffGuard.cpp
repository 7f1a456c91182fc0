/*
 * Starts and steers the separate process that switches the input off if the run dies.
 * GuardTargetOf collects what that process needs, GuardWords and TargetFromWords carry it over the
 * command line, and Arm forks and executes the guard with the line, the lock and a pipe in fixed
 * places. From then on the pipe is the only message: the disarm word followed by a close lets the
 * guard leave, a close alone makes it act. A pipeFd of -1 marks an OffGuard that has no guard left
 * to steer.
 */
#include "programs/OffGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "master/ExitStatus.h"
#include "programs/OffGuardLine.h"

namespace pelmora::ctl {

OffGuardTarget GuardTargetOf(const LoadSession& session, int unit, std::optional<std::string> csv,
                             std::chrono::steady_clock::duration lost) {
    OffGuardTarget target;
    // A device that is gone now leaves the guard only its return to wait for.
    if (!session.Lost()) {
        // Borrowed, not duplicated: the numbers are good only while the session keeps this line
        // open.
        target.lineFd = session.modbus().LineDescriptor();
        target.lockFd = session.modbus().LockDescriptor();
    }
    target.unit = unit;
    target.device = session.device();
    target.csv = std::move(csv);
    target.origin = session.origin();
    target.load = session.fingerprint();
    // Rounded up, so that a wait below a millisecond does not become none: 1500 µs gives 2 ms.
    target.lost = std::chrono::ceil<std::chrono::milliseconds>(lost);
    return target;
}

namespace {

// The words after kOffGuardMode, in this order.
enum Word { kUnit, kDevice, kCsv, kLost, kAnswering, kNamed, kViaLink, kOpened, kById, kKey,
            kAdapter, kCalibration, kWordCount };

std::optional<long long> WholeOf(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: an empty one, "12x", "-1" and a value too large for long
    // long are all refused.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::string CalibrationWord(const std::optional<LoadFingerprint>& load) {
    // The empty word stands for no fingerprint; a real one has at least its digits and commas.
    if (!load) return "";
    std::string text;
    for (const std::uint16_t value : load->calibration) {
        text += (text.empty() ? "" : ",") + std::to_string(value);
    }
    return text;
}

std::optional<std::array<std::uint16_t, 4>> CalibrationOf(const std::string& text) {
    std::array<std::uint16_t, 4> values{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t comma = text.find(',', at);
        const auto value = WholeOf(text.substr(at, comma == std::string::npos ? comma : comma - at));
        // A comma must be missing after the last value and only there: "1,2,3" fails at the third
        // value, "1,2,3,4,5" at the fourth.
        if (!value || *value > 0xFFFF || (comma == std::string::npos) != (i + 1 == values.size())) {
            return std::nullopt;
        }
        values[i] = static_cast<std::uint16_t>(*value);
        at = comma + 1;
    }
    return values;
}

constexpr char kDisarmWord[] = "off\n";

// Reaps the child, so that no zombie stays behind; a signal that interrupts the wait only repeats
// it.
void WaitFor(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Throws past the caller's locals, so Arm closes its pipe ends before it calls this.
[[noreturn]] void CannotStart(const std::string& why) {
    throw CtlFailure(ExitStatus::OutputFailed,
                     "cannot start the off guard (" + why + "); the input was not switched on");
}

// Between fork and exec only async-signal-safe calls: the run may have threads.
[[noreturn]] void BecomeGuard(const OffGuardTarget& target, int pipeRead, int startedWrite,
                              char* const* argv) {
    ::setsid();
    // Copies above the three places first, so that no dup2 overwrites a descriptor still needed.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int pipeCopy = ::fcntl(pipeRead, F_DUPFD_CLOEXEC, 10);
    // Without a line the guard finds /dev/null there, which is no terminal: the device is gone.
    const int lineCopy = ::fcntl(target.lineFd >= 0 ? target.lineFd : nothing, F_DUPFD_CLOEXEC, 10);
    const int lockCopy = ::fcntl(target.lockFd >= 0 ? target.lockFd : nothing, F_DUPFD_CLOEXEC, 10);
    // The signal mask survives fork and exec; emptied, it keeps signals blocked in the arming
    // thread from staying blocked in the guard.
    sigset_t all;
    sigemptyset(&all);
    if (pipeCopy >= 0 && lineCopy >= 0 && lockCopy >= 0 && nothing >= 0 &&
        ::dup2(pipeCopy, kGuardPipeFd) >= 0 && ::dup2(lineCopy, kGuardLineFd) >= 0 &&
        ::dup2(lockCopy, kGuardLockFd) >= 0 && ::dup2(nothing, STDIN_FILENO) >= 0 &&
        ::dup2(nothing, STDOUT_FILENO) >= 0 && ::sigprocmask(SIG_SETMASK, &all, nullptr) == 0) {
        ::execv(target.program.c_str(), argv);
    }
    const int error = errno;
    // Reached only when a step above failed. Arm reads this errno as the same int, and _exit then
    // leaves without running the run's exit handlers or flushing its buffers a second time.
    [[maybe_unused]] const auto written = ::write(startedWrite, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::vector<std::string> GuardWords(const OffGuardTarget& t) {
    std::vector<std::string> words(kWordCount);
    words[kUnit] = std::to_string(t.unit);
    words[kDevice] = t.device;
    words[kCsv] = t.csv.value_or("");
    words[kLost] = std::to_string(t.lost.count());
    words[kAnswering] = std::to_string(t.answering.count());
    words[kNamed] = t.origin.named;
    words[kViaLink] = t.origin.viaLink ? "1" : "0";
    words[kOpened] = t.origin.opened;
    // The adapter has a flag of its own, so one with empty strings still differs from none.
    words[kAdapter] = t.origin.adapter ? "1" : "0";
    words[kById] = t.origin.adapter ? t.origin.adapter->byId : "";
    words[kKey] = t.origin.adapter ? t.origin.adapter->key : "";
    words[kCalibration] = CalibrationWord(t.load);
    return words;
}

std::optional<OffGuardTarget> TargetFromWords(const std::vector<std::string>& words) {
    if (words.size() != kWordCount) return std::nullopt;
    const auto unit = WholeOf(words[kUnit]);
    const auto lost = WholeOf(words[kLost]);
    const auto answering = WholeOf(words[kAnswering]);
    // 1 to 247 are the addresses of single Modbus devices; 0 is the broadcast, which nobody
    // answers.
    if (!unit || *unit < 1 || *unit > 247 || !lost || !answering) return std::nullopt;
    OffGuardTarget t;
    // Descriptor numbers of the run mean nothing here; BecomeGuard has put the copies in these
    // places before exec.
    t.lineFd = kGuardLineFd;
    t.lockFd = kGuardLockFd;
    t.unit = static_cast<int>(*unit);
    t.device = words[kDevice];
    if (!words[kCsv].empty()) t.csv = words[kCsv];
    t.lost = std::chrono::milliseconds(*lost);
    t.answering = std::chrono::milliseconds(*answering);
    t.origin.named = words[kNamed];
    t.origin.viaLink = words[kViaLink] == "1";
    t.origin.opened = words[kOpened];
    if (words[kAdapter] == "1") t.origin.adapter = UsbAdapter{words[kById], words[kKey]};
    if (!words[kCalibration].empty()) {
        const auto calibration = CalibrationOf(words[kCalibration]);
        if (!calibration) return std::nullopt;
        // The fingerprint's unit is not sent as a word: it comes back as the target's own unit.
        t.load = LoadFingerprint{t.unit, *calibration};
    }
    return t;
}

// Works with two pipes: toGuard lives as long as the guard is armed, started only until exec has
// succeeded or failed.
OffGuard OffGuard::Arm(const OffGuardTarget& target) {
    // The run tells the guard its end through a pipe; a guard already gone must not end the
    // run with SIGPIPE at that moment.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words{target.program, kOffGuardMode};
    for (std::string& w : GuardWords(target)) words.push_back(std::move(w));
    // Built before the fork, because the child may not allocate. The pointers lead into words,
    // which must not change from here on.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int toGuard[2];
    int started[2];
    // Close-on-exec matters for the write end: a guard that inherited it would hold its own pipe
    // open and never see the run die.
    if (::pipe2(toGuard, O_CLOEXEC) != 0) CannotStart(std::strerror(errno));
    if (::pipe2(started, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(toGuard[0]);
        ::close(toGuard[1]);
        CannotStart(std::strerror(error));
    }
    const pid_t pid = ::fork();
    if (pid == 0) BecomeGuard(target, toGuard[0], started[1], argv.data());
    // Saved at once, as the closes below may overwrite errno.
    const int forkError = errno;
    ::close(toGuard[0]);
    ::close(started[1]);
    if (pid < 0) {
        ::close(toGuard[1]);
        ::close(started[0]);
        CannotStart(std::strerror(forkError));
    }
    // The started pipe closes on exec; a failure before it sends its errno instead.
    int error = 0;
    ssize_t got = 0;
    // The parent has closed its copy of the write end; with it open, this read would never end
    // after a successful exec, which sends nothing.
    do {
        got = ::read(started[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(started[0]);
    if (got > 0) {
        ::close(toGuard[1]);
        // The child is already on its way out, so this wait is short.
        WaitFor(pid);
        CannotStart(target.program + ": " + std::strerror(error));
    }
    return OffGuard(pid, toGuard[1]);
}

// The source is left with -1 in both fields, so its destructor neither closes the pipe nor waits
// for the guard.
OffGuard::OffGuard(OffGuard&& other) noexcept
    : guardPid(std::exchange(other.guardPid, -1)), pipeFd(std::exchange(other.pipeFd, -1)) {}

OffGuard::~OffGuard() {
    if (pipeFd < 0) return;
    ::close(pipeFd);
    // The guard switches the input off now; the run ends after it, not before.
    WaitFor(guardPid);
}

// The same close as in the destructor but without the wait; the destructor then finds -1 and does
// nothing.
void OffGuard::HandOver() {
    if (pipeFd < 0) return;
    ::close(std::exchange(pipeFd, -1));
    guardPid = -1;
}

bool OffGuard::Alive() {
    if (pipeFd < 0) return false;
    pid_t ended = 0;
    do {
        ended = ::waitpid(guardPid, nullptr, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    // With WNOHANG, 0 means still running. Any other result means there is no such child any more,
    // and its number may be reused, so it is forgotten below.
    if (ended == 0) return true;
    ::close(std::exchange(pipeFd, -1));
    guardPid = -1;
    return false;
}

void OffGuard::Disarm() {
    if (pipeFd < 0) return;
    // Must come before the close, which alone would mean that the run died. The length leaves out
    // the closing NUL, and a failed write is ignored because a guard that has gone needs no word.
    [[maybe_unused]] const auto written = ::write(pipeFd, kDisarmWord, sizeof kDisarmWord - 1);
    ::close(std::exchange(pipeFd, -1));
    WaitFor(guardPid);
}

}  // namespace pelmora::ctl
