#pragma once

// A process of its own that switches the input off when the run that armed it ends without
// having confirmed the off itself: SIGKILL, the out-of-memory killer, a crash. It is started
// in a session of its own, so a kill of the run's process group does not reach it, and it
// inherits the run's descriptors of the line and of its lock: it needs no open and no lock.
// While the run lives the guard only waits on a pipe from it and never touches the line.
//
//   OffGuard guard = OffGuard::Arm(target);   // before the input is switched on
//   ... the run ...
//   guard.Disarm();                           // once the run has ended its own way

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "link/SameDevice.h"
#include "master/LoadSession.h"

namespace pelmora::ctl {

struct OffGuardTarget {
    int lineFd = -1;  // the open, configured serial line
    int lockFd = -1;  // the descriptor that holds the device's lock
    int unit = 1;
    std::string device;               // for the guard's words
    std::optional<std::string> csv;   // an event row goes there, if the run keeps one
    // A device that went away is waited for, and taken back only as the same device with the
    // same load behind it: nothing else is written to.
    DeviceOrigin origin;
    std::optional<LoadFingerprint> load;
    // As the run's own off: how long a device that went away is waited for, and how long a
    // load that is there but does not confirm is asked.
    std::chrono::milliseconds lost = std::chrono::minutes(10);
    std::chrono::milliseconds answering = std::chrono::seconds(10);
    // The executable with the guard's entry point; pelmora-ctl by default.
    std::string program = "/proc/self/exe";
};

// The guard of the line a session holds now; after a reopen, a new target.
OffGuardTarget GuardTargetOf(const LoadSession& session, int unit,
                             std::optional<std::string> csv = std::nullopt,
                             std::chrono::steady_clock::duration lost = std::chrono::minutes(10));

// The target on the guard's command line and back; the descriptors are the guard's fixed
// ones. Nothing when the words are not a guard's.
std::vector<std::string> GuardWords(const OffGuardTarget& target);
std::optional<OffGuardTarget> TargetFromWords(const std::vector<std::string>& words);

class OffGuard {
  public:
    // Starts the guard and returns once it runs. Throws CtlFailure(OutputFailed) when it
    // cannot be started: a run without its guard must not switch the input on.
    [[nodiscard]] static OffGuard Arm(const OffGuardTarget& target);
    // Not disarmed: the pipe closes and the guard switches the input off.
    ~OffGuard();
    OffGuard(OffGuard&& other) noexcept;
    OffGuard& operator=(OffGuard&&) = delete;
    OffGuard(const OffGuard&) = delete;

    // The run has ended the input its own way (confirmed off, or said plainly that it could
    // not): the guard leaves without a word, and is gone when this returns, its copy of the
    // lock with it.
    void Disarm();
    // The run ends without its off confirmed and must not wait for the device's return: the
    // guard switches the input off on its own, for as long as its deadline allows.
    void HandOver();
    // False once the guard has ended by itself (killed, say): the run has no guard any more.
    [[nodiscard]] bool Alive();
    pid_t pid() const { return guardPid; }

  private:
    OffGuard(pid_t pid, int pipeFd) : guardPid(pid), pipeFd(pipeFd) {}
    pid_t guardPid = -1;
    int pipeFd = -1;
};

// The first argument of pelmora-ctl that runs the guard instead of a command.
inline constexpr const char* kOffGuardMode = "--off-guard";

// The guard's entry point: the arguments after kOffGuardMode. Returns the exit status.
int RunOffGuard(int argc, char** argv);

}  // namespace pelmora::ctl
