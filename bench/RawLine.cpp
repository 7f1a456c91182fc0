/*
 * Opens a serial device and sets it up for byte-wise raw traffic, closing it again if a setup step
 * fails.
 */
#include "RawLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace pelmora::bench {

int OpenRawLine(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        // close() may overwrite errno, which the caller reports.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::cfmakeraw(&tio);
    // Modem control lines are ignored and the receiver is enabled.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetspeed(&tio, B9600);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

}  // namespace pelmora::bench
