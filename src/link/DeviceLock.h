#pragma once

// Taking a serial device for this program alone without disturbing another holder: the lock
// is tried before any setting of the line is touched, and every refusal says why in words a
// user can act on.

#include <sys/types.h>

#include <optional>
#include <string>
#include <variant>

namespace pelmora {

// ExclusiveWithoutHolder: the open is refused for TIOCEXCL, yet no program holds the lock that
// every holder of ours takes first; the flag outlived a holder that was killed.
enum class OpenFailureReason {
    NoSuchDevice,
    Held,
    ExclusiveWithoutHolder,
    PermissionDenied,
    NotSerialDevice,
    Other
};

struct OpenFailure {
    OpenFailureReason reason = OpenFailureReason::Other;
    std::string device;
    int error = 0;                // the errno behind it
    std::optional<pid_t> holder;  // the process holding the lock, where the kernel names one
};

// What an errno from opening, probing or locking a device means to its user.
OpenFailureReason ReasonForError(int error);

// Opens the device read-write, non-blocking, close-on-exec and without making it the
// controlling terminal, checks that it is a terminal and takes flock(LOCK_EX | LOCK_NB).
// Nothing of the line is changed. The descriptor holds the lock until it is closed.
std::variant<int, OpenFailure> LockDevice(const std::string& path);

// TIOCEXCL: no further open of the device, except by root. Set only once the lock is held,
// so that a failed attempt never clears another holder's exclusivity.
std::optional<OpenFailure> SetExclusive(int fd, const std::string& path);

// TIOCNXCL, to be called before the descriptor that set the exclusivity is closed: a device
// that stays open elsewhere (the far end of a pseudo-terminal, another holder's descriptor)
// keeps the flag after the close, and every later non-root open would be refused.
void ClearExclusive(int fd);

// The process that holds the device's flock, as /proc/locks names it; nothing when none does.
std::optional<pid_t> LockHolder(const std::string& path);

// One line for pelmora-ctl's stderr, and the same for the window's tooltip in Chinese (UTF-8).
std::string DescribeOpenFailure(const OpenFailure& failure);
std::string DescribeOpenFailureZh(const OpenFailure& failure);

}  // namespace pelmora
