#include "link/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace pelmora {

namespace {

// open() takes the lowest free descriptor, so /dev/null lands on the closed one.
bool Fill(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    const int opened = ::open("/dev/null", O_RDWR);
    // Without /dev/null a port could still become fd, and nothing would be safe to print.
    if (opened != fd) std::_Exit(1);
    return true;
}

}  // namespace

ClosedAtStart OpenClosedStandardDescriptors() {
    ClosedAtStart closed;
    closed.stdinClosed = Fill(STDIN_FILENO);
    closed.stdoutClosed = Fill(STDOUT_FILENO);
    closed.stderrClosed = Fill(STDERR_FILENO);
    return closed;
}

}  // namespace pelmora
