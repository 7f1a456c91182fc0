#include "loadsim/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace pelmora::loadsim {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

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
        close();
        throw;
    }
}

void PseudoTerminal::openBothSides() {
    masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (masterFd < 0) Fail("posix_openpt");
    if (grantpt(masterFd) != 0 || unlockpt(masterFd) != 0) Fail("unlock pseudo-terminal");
    std::array<char, 128> name{};
    if (ptsname_r(masterFd, name.data(), name.size()) != 0) Fail("ptsname");
    path = name.data();
    slaveFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0) Fail("open pseudo-terminal device");
    MakeRaw(slaveFd);
    // Watched only now, so that this side's own open is not counted.
    watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd < 0) Fail("inotify_init1");
    if (inotify_add_watch(watchFd, path.c_str(), IN_OPEN | IN_CLOSE) < 0) Fail("inotify_add_watch");
}

void PseudoTerminal::noteOpensAndCloses() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(watchFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) Fail("read the device's opens and closes");
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            count(event->mask);
        }
    }
}

void PseudoTerminal::count(std::uint32_t mask) {
    if (mask & IN_Q_OVERFLOW) {
        if (openers) {
            std::fprintf(stderr,
                         "pelmora-loadsim: lost count of the opens of %s; its exclusivity now "
                         "lasts until the load ends\n",
                         path.c_str());
        }
        openers.reset();
    }
    if (!openers) return;
    if (mask & IN_OPEN) ++*openers;
    if ((mask & IN_CLOSE) && --*openers == 0 && ::ioctl(slaveFd, TIOCNXCL) != 0) {
        std::fprintf(stderr, "pelmora-loadsim: cannot clear the exclusivity of %s: %s\n",
                     path.c_str(), std::strerror(errno));
    }
}

PseudoTerminal::~PseudoTerminal() {
    close();
}

void PseudoTerminal::close() {
    if (watchFd >= 0) ::close(watchFd);
    if (slaveFd >= 0) ::close(slaveFd);
    if (masterFd >= 0) ::close(masterFd);
    watchFd = -1;
    slaveFd = -1;
    masterFd = -1;
}

}  // namespace pelmora::loadsim
