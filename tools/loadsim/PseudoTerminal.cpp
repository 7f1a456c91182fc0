/*
 * Creates a pseudo-terminal pair, sets it to raw mode and holds the slave side open itself, while
 * inotify reports when others close the device. noteCloses gathers those reports into
 * closePending, and clearExclusivityIfUnheld answers them by lifting exclusive mode once no other
 * user is found. That is needed because exclusive mode belongs to the terminal, not to the program
 * that set it: it would outlast that program and make later ordinary opens fail with EBUSY.
 */
#include "loadsim/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "link/DeviceLock.h"

namespace pelmora::loadsim {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must directly follow the call that failed.
[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Without raw mode the line discipline would act on binary frames: a 0x03 byte, the Modbus code
// for reading holding registers, would count as Ctrl-C.
void MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) Fail("tcgetattr");
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) Fail("tcsetattr");
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    try {
        openBothSides();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptors opened so far
        // are released here.
        close();
        throw;
    }
}

void PseudoTerminal::openBothSides() {
    masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (masterFd < 0) Fail("posix_openpt");
    // The slave side can't be opened until it is unlocked.
    if (grantpt(masterFd) != 0 || unlockpt(masterFd) != 0) Fail("unlock pseudo-terminal");
    std::array<char, 128> name{};
    if (ptsname_r(masterFd, name.data(), name.size()) != 0) Fail("ptsname");
    path = name.data();
    slaveFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0) Fail("open pseudo-terminal device");
    MakeRaw(slaveFd);
    watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd < 0) Fail("inotify_init1");
    if (inotify_add_watch(watchFd, path.c_str(), IN_CLOSE) < 0) Fail("inotify_add_watch");
}

void PseudoTerminal::noteCloses() {
    // inotify merges like events that wait unread, so closes are not counted: each one, or a
    // lost one, is a reason to look who still has the device open.
    bool closed = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(watchFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) Fail("read the device's closes");
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            // Events vary in length: a header plus len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            closed = closed || (event->mask & (IN_CLOSE | IN_Q_OVERFLOW)) != 0;
        }
    }
    // Keeps an earlier close that has not been dealt with yet.
    closePending = closePending || closed;
}

void PseudoTerminal::clearExclusivityIfUnheld() {
    // Dropped even if the device turns out to be still held; that holder's own close raises it
    // again.
    closePending = false;
    if (!openElsewhere() && ::ioctl(slaveFd, TIOCNXCL) != 0) {
        std::fprintf(stderr, "pelmora-loadsim: cannot clear the exclusivity of %s: %s\n",
                     path.c_str(), std::strerror(errno));
    }
}

bool PseudoTerminal::openElsewhere() const {
    if (LockHolder(path)) return true;
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0) return false;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename();
        // This process holds slaveFd and would always find itself.
        if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Processes of other users are not ours to see, and processes end while we look.
        std::error_code unseen;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", unseen)) {
            struct stat open {};
            // Compares device numbers, so a device opened through a link matches too.
            if (::stat(fd.path().c_str(), &open) == 0 && open.st_rdev == device.st_rdev &&
                S_ISCHR(open.st_mode)) {
                return true;
            }
        }
    }
    return false;
}

PseudoTerminal::~PseudoTerminal() {
    close();
}

void PseudoTerminal::close() {
    if (watchFd >= 0) ::close(watchFd);
    if (slaveFd >= 0) ::close(slaveFd);
    if (masterFd >= 0) ::close(masterFd);
    // Resetting makes a second call harmless; the old numbers may by then belong to other files.
    watchFd = -1;
    slaveFd = -1;
    masterFd = -1;
}

}  // namespace pelmora::loadsim
