/*
 * Opens a pseudo-terminal pair, puts the slave side into raw mode and holds both descriptors until
 * close or destruction. Each failed step throws with errno, and the constructor releases what was
 * already open before passing the exception on.
 */
#include "loadsim/PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace pelmora::loadsim {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) Fail("tcgetattr");
    // Without raw mode the terminal layer would echo bytes and translate some of them, which
    // corrupts binary frames.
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
        // The destructor does not run for an object whose constructor threw, so the descriptors
        // are closed here.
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
}

PseudoTerminal::~PseudoTerminal() {
    close();
}

void PseudoTerminal::close() {
    if (slaveFd >= 0) ::close(slaveFd);
    if (masterFd >= 0) ::close(masterFd);
    // Marked closed, so that a second call, such as the destructor's, cannot close a descriptor
    // number that has since been reused.
    slaveFd = -1;
    masterFd = -1;
}

}  // namespace pelmora::loadsim
