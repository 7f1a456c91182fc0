/*
 * Opens a serial device in a fixed order: lock, exclusive use, line settings, RTS, flush. Each
 * step runs only when the ones before it succeeded, and a failure gives the descriptor back and
 * returns the error with the path. The helpers report 0 or an errno value, which OpenSerialLine
 * carries in one variable to a single exit.
 */
#include "link/SerialLine.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

namespace pelmora {
namespace {

// Rates are matched exactly: 14400 is not listed, so it is refused rather than rounded to a
// neighbour.
constexpr std::array<std::pair<std::int32_t, speed_t>, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

std::optional<speed_t> speedFor(std::int32_t baudRate) {
    const auto it = std::find_if(kSpeeds.begin(), kSpeeds.end(),
                                 [&](const auto& entry) { return entry.first == baudRate; });
    if (it == kSpeeds.end()) return std::nullopt;
    return it->second;
}

// VMIN 1 with O_NONBLOCK: an empty line reads as EAGAIN, and a read of 0 bytes can only mean
// a hang-up.
termios rawLine(termios line, speed_t speed) {
    ::cfmakeraw(&line);
    // cfmakeraw does not clear all of these, so software flow control and input parity checking
    // are switched off here.
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines, so a missing carrier is no hang-up; CREAD turns the
    // receiver on.
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, speed);
    ::cfsetospeed(&line, speed);
    return line;
}

// tcsetattr succeeds when the driver took any one of the settings; only reading them back
// shows whether it took the rate and the frame.
int applyLine(int fd, speed_t speed) {
    termios line{};
    if (::tcgetattr(fd, &line) != 0) return errno;
    const termios wanted = rawLine(line, speed);
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0) return errno;
    termios taken{};
    if (::tcgetattr(fd, &taken) != 0) return errno;
    // Of the four masked settings only CS8 may be left: eight data bits, no parity, one stop bit,
    // no hardware flow control.
    const bool same = ::cfgetospeed(&taken) == speed && ::cfgetispeed(&taken) == speed &&
                      (taken.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) == CS8 &&
                      (taken.c_lflag & ICANON) == 0;
    return same ? 0 : EINVAL;
}

// A pseudo-terminal has no modem lines and refuses the request; that refusal alone is fine.
int assertRts(int fd) {
    const int rts = TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &rts) == 0 || errno == ENOTTY || errno == EINVAL) return 0;
    return errno;
}

OpenFailure refused(const std::string& path, int error) {
    return OpenFailure{ReasonForError(error), path, error, std::nullopt};
}

}  // namespace

std::variant<int, OpenFailure> OpenSerialLine(const std::string& path, std::int32_t baudRate) {
    auto locked = LockDevice(path);
    if (std::holds_alternative<OpenFailure>(locked)) return locked;
    const int fd = std::get<int>(locked);
    // When this fails there is no exclusivity of this program's to clear, so the descriptor is
    // closed directly.
    if (auto failure = SetExclusive(fd, path)) {
        ::close(fd);
        return *failure;
    }
    const std::optional<speed_t> speed = speedFor(baudRate);
    int error = speed ? applyLine(fd, *speed) : EINVAL;
    if (error == 0) error = assertRts(fd);
    // Flushed last, so that bytes received under the earlier settings are not read as data at the
    // new rate.
    if (error == 0 && ::tcflush(fd, TCIOFLUSH) != 0) error = errno;
    if (error != 0) {
        // error already holds the cause, so nothing this call does to errno can hide it.
        CloseSerialLine(fd);
        return refused(path, error);
    }
    return fd;
}

void CloseSerialLine(int fd) {
    ClearExclusive(fd);
    ::close(fd);
}

}  // namespace pelmora
