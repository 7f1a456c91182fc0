/*
 * Speaks just enough Modbus RTU on a bare descriptor to switch the input off, read registers and
 * reopen a serial line. An exchange drains old bytes, sends a frame with its CRC and collects what
 * comes until a fitting reply is found, all under the caller's deadline. SwitchOffOnce and
 * ReadHoldingOnce make one attempt each and leave repeating to the caller. The descriptor has to
 * be non-blocking, since the loops expect EAGAIN where nothing is ready.
 */
#include "programs/OffGuardLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "master/LoadRegisters.h"
#include "protocol/Crc.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kWriteSingleRegister = 0x06;
constexpr std::uint8_t kReadHoldingRegisters = 0x03;
// A reply takes 8 ms on the wire at 9600 baud; the load answers within a few tens.
constexpr std::chrono::milliseconds kReplyWait{300};

// With these errors the descriptor no longer leads to a device, so another try on it is pointless;
// after other errors the line still counts as there.
bool IsLineLoss(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF ||
           error == EPIPE;
}

int MillisecondsUntil(Clock::time_point deadline) {
    // Rounded up, so that the last fraction of a millisecond does not make poll spin with 0. The
    // floor of 0 matters as well: a negative timeout would make poll wait forever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Whatever the dead run left in flight is not the answer to ours.
void Drain(int fd) {
    ::tcflush(fd, TCIOFLUSH);
    std::uint8_t discard[256];
    // Ends at EAGAIN once the input is empty; on a blocking descriptor it would hang here.
    while (::read(fd, discard, sizeof discard) > 0) {
    }
}

// Returns nothing on success and the reason on failure, as Receive does, so a value in the
// callers' if means failure.
std::optional<std::string> SendAll(int fd, const Bytes& frame, Clock::time_point deadline,
                                   bool& gone) {
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::write(fd, frame.data() + sent, frame.size() - sent);
        if (n > 0) {
            // The line may take part of a frame: after 5 of 8 bytes the next write starts at
            // offset 5.
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            gone = IsLineLoss(errno);
            return std::string("cannot send: ") + std::strerror(errno);
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, MillisecondsUntil(deadline)) <= 0) return "the line takes nothing";
    }
    ::tcdrain(fd);
    // tcdrain has waited for the bytes to leave, so the reply wait in Receive does not run while
    // the request is still being sent.
    return std::nullopt;
}

// Reads until matches(received) finds its frame in what came, or the wait ends.
template <typename Match>
std::optional<std::string> Receive(int fd, Clock::time_point deadline, bool& gone,
                                   const Match& matches) {
    Bytes received;
    const auto until = std::min(deadline, Clock::now() + kReplyWait);
    for (;;) {
        // Tested before the clock, so a frame completed by the last read counts even if the time
        // is up. The predicate sees all bytes so far, as a reply may come in pieces.
        if (matches(received)) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisecondsUntil(until));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return received.empty() ? "no reply" : "no reply that fits the request";
        // A hang-up with data still pending is read first, since the reply may be among it.
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) {
            gone = true;
            return "the device went away";
        }
        std::uint8_t chunk[64];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            received.insert(received.end(), chunk, chunk + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            gone = true;
            return "the device went away";
        }
    }
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// A verified reply of count registers, anywhere in what came (stray bytes may lead it).
std::optional<std::vector<std::uint16_t>> RegistersReply(const Bytes& received, int unit,
                                                         std::uint8_t count) {
    // Unit, function, byte count and two CRC bytes make 5, so a reply with one register has 7.
    const std::size_t length = 5 + 2 * std::size_t{count};
    for (std::size_t at = 0; at + length <= received.size(); ++at) {
        const std::span<const std::uint8_t> frame(received.data() + at, length);
        // Unit, function and length are checked along with the CRC, so the echo of a write is not
        // taken for a read's reply.
        if (frame[0] == unit && frame[1] == kReadHoldingRegisters && frame[2] == 2 * count &&
            EndsWithCrc(frame)) {
            std::vector<std::uint16_t> values;
            for (std::size_t i = 0; i < count; ++i) {
                // Registers come high byte first: 0x01 0x2C is 300.
                values.push_back(static_cast<std::uint16_t>(frame[3 + 2 * i] << 8 | frame[4 + 2 * i]));
            }
            return values;
        }
    }
    return std::nullopt;
}

Bytes ReadRequest(int unit, std::uint8_t first, std::uint8_t count) {
    // The high bytes of address and count are fixed at 0, so only registers up to 255 can be asked
    // for.
    return WithCrc({static_cast<std::uint8_t>(unit), kReadHoldingRegisters, 0, first, 0, count});
}

}  // namespace

OffAttempt SwitchOffOnce(int fd, int unit, Clock::time_point deadline) {
    const auto u = static_cast<std::uint8_t>(unit);
    const Bytes off = WithCrc({u, kWriteSingleRegister, 0, kInputRegister, 0, kInputOff});
    const Bytes readBack = ReadRequest(unit, kInputRegister, 1);
    OffAttempt attempt;
    Drain(fd);
    if (auto failure = SendAll(fd, off, deadline, attempt.lineGone)) {
        attempt.failure = *failure;
        return attempt;
    }
    // The normal reply to a single-register write repeats the request, so the sent frame itself is
    // searched for. A Modbus exception does not match and ends as no fitting reply.
    if (auto failure = Receive(fd, deadline, attempt.lineGone,
                               [&](const Bytes& got) { return Contains(got, off); })) {
        attempt.failure = *failure + " to the off";
        return attempt;
    }
    std::optional<std::vector<std::uint16_t>> held;
    if (auto failure = SendAll(fd, readBack, deadline, attempt.lineGone)) {
        attempt.failure = *failure;
        return attempt;
    }
    if (auto failure = Receive(fd, deadline, attempt.lineGone, [&](const Bytes& got) {
            // The match leaves its registers in held, so held has a value whenever Receive
            // succeeds, and front() below is valid.
            return (held = RegistersReply(got, unit, 1)).has_value();
        })) {
        attempt.failure = *failure + " to the read-back";
        return attempt;
    }
    // The echo alone does not count as confirmed; only the state read back from the register does.
    attempt.confirmed = held->front() == kInputOff;
    if (!attempt.confirmed) {
        attempt.failure = "the read-back finds the input in state " + std::to_string(held->front());
    }
    return attempt;
}

// Every failure comes back as nothing: unlike SwitchOffOnce, this tells the caller neither the
// reason nor whether the line is gone.
std::optional<std::vector<std::uint16_t>> ReadHoldingOnce(int fd, int unit, std::uint8_t first,
                                                          std::uint8_t count,
                                                          Clock::time_point deadline) {
    bool gone = false;
    Drain(fd);
    if (SendAll(fd, ReadRequest(unit, first, count), deadline, gone)) return std::nullopt;
    std::optional<std::vector<std::uint16_t>> values;
    if (Receive(fd, deadline, gone, [&](const Bytes& got) {
            return (values = RegistersReply(got, unit, count)).has_value();
        })) {
        return std::nullopt;
    }
    return values;
}

// The caller owns the descriptor returned, and with it the lock, which lasts until the last copy
// is closed.
std::optional<int> ReopenLine(const std::string& device) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
    // becoming the controlling terminal of a session leader, which the guard is after setsid.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios line{};
    // The lock comes before any change of settings, so a line another process has locked is left
    // as it is; LOCK_NB gives up at once instead of waiting for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(fd, &line) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ::cfmakeraw(&line);
    // 8 data bits, no parity, 1 stop bit, no hardware flow control. CLOCAL ignores the modem lines
    // and CREAD turns the receiver on. Nothing reaches the line before tcsetattr.
    line.c_cflag = (line.c_cflag & ~(CSIZE | PARENB | CSTOPB | CRTSCTS)) | CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&line, B9600);
    ::cfsetospeed(&line, B9600);
    if (::tcsetattr(fd, TCSANOW, &line) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

}  // namespace pelmora::ctl
