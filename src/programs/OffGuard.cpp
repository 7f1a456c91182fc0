#include "programs/OffGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "master/ExitStatus.h"
#include "programs/OffGuardLine.h"

namespace pelmora::ctl {

OffGuardTarget GuardTargetOf(const LoadSession& session, int unit, std::optional<std::string> csv) {
    return {session.modbus().LineDescriptor(), session.modbus().LockDescriptor(), unit,
            session.device(), std::move(csv)};
}

namespace {

constexpr char kDisarmWord[] = "off\n";

void WaitFor(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void CannotStart(const std::string& why) {
    throw CtlFailure(ExitStatus::OutputFailed,
                     "cannot start the off guard (" + why + "); the input was not switched on");
}

// Between fork and exec only async-signal-safe calls: the run may have threads.
[[noreturn]] void BecomeGuard(const OffGuardTarget& target, int pipeRead, int startedWrite,
                              char* const* argv) {
    ::setsid();
    // Copies above the three places first, so that no dup2 overwrites a descriptor still needed.
    const int pipeCopy = ::fcntl(pipeRead, F_DUPFD_CLOEXEC, 10);
    const int lineCopy = ::fcntl(target.lineFd, F_DUPFD_CLOEXEC, 10);
    const int lockCopy = ::fcntl(target.lockFd, F_DUPFD_CLOEXEC, 10);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    sigset_t all;
    sigemptyset(&all);
    if (pipeCopy >= 0 && lineCopy >= 0 && lockCopy >= 0 && nothing >= 0 &&
        ::dup2(pipeCopy, kGuardPipeFd) >= 0 && ::dup2(lineCopy, kGuardLineFd) >= 0 &&
        ::dup2(lockCopy, kGuardLockFd) >= 0 && ::dup2(nothing, STDIN_FILENO) >= 0 &&
        ::dup2(nothing, STDOUT_FILENO) >= 0 && ::sigprocmask(SIG_SETMASK, &all, nullptr) == 0) {
        ::execv(target.program.c_str(), argv);
    }
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(startedWrite, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

OffGuard OffGuard::Arm(const OffGuardTarget& target) {
    // The run tells the guard its end through a pipe; a guard already gone must not end the
    // run with SIGPIPE at that moment.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words{target.program, kOffGuardMode, std::to_string(target.unit),
                                   target.device, target.csv.value_or("")};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int toGuard[2];
    int started[2];
    if (::pipe2(toGuard, O_CLOEXEC) != 0) CannotStart(std::strerror(errno));
    if (::pipe2(started, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(toGuard[0]);
        ::close(toGuard[1]);
        CannotStart(std::strerror(error));
    }
    const pid_t pid = ::fork();
    if (pid == 0) BecomeGuard(target, toGuard[0], started[1], argv.data());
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
    do {
        got = ::read(started[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(started[0]);
    if (got > 0) {
        ::close(toGuard[1]);
        WaitFor(pid);
        CannotStart(target.program + ": " + std::strerror(error));
    }
    return OffGuard(pid, toGuard[1]);
}

OffGuard::OffGuard(OffGuard&& other) noexcept
    : guardPid(std::exchange(other.guardPid, -1)), pipeFd(std::exchange(other.pipeFd, -1)) {}

OffGuard::~OffGuard() {
    if (pipeFd < 0) return;
    ::close(pipeFd);
    // The guard switches the input off now; the run ends after it, not before.
    WaitFor(guardPid);
}

void OffGuard::Disarm() {
    if (pipeFd < 0) return;
    [[maybe_unused]] const auto written = ::write(pipeFd, kDisarmWord, sizeof kDisarmWord - 1);
    ::close(std::exchange(pipeFd, -1));
    WaitFor(guardPid);
}

}  // namespace pelmora::ctl
