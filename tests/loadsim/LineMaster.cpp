/*
 * Plays the Modbus master on the load's terminal with non-blocking reads and poll. An exchange
 * writes a request and gathers raw bytes without judging them, so that tests can see damaged
 * replies; readBlock builds on it and lets only a full reply with a good CRC and the right unit
 * through.
 */
#include "LineMaster.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "protocol/Crc.h"

namespace pelmora::loadsim::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longer than any gap within one reply at 9600 baud.
constexpr milliseconds kQuiet{60};

// Never negative, because poll takes a negative timeout as waiting forever.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Data starts after address, function and byte count, high byte first: register 9 is bytes 21 and
// 22. A reply too short for n makes at() throw.
int RegisterOf(const Bytes& reply, int n) {
    return reply.at(3 + 2 * n) * 256 + reply.at(4 + 2 * n);
}

LineMaster::LineMaster(const std::string& device) {
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + device);
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode keeps the terminal from echoing, translating line ends or acting on control
    // characters, any of which would alter binary frames.
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIOFLUSH);
}

LineMaster::~LineMaster() {
    ::close(fd);
}

Bytes LineMaster::exchange(const Bytes& request, std::size_t expected, milliseconds timeout) {
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return {};
    }
    const auto deadline = Clock::now() + timeout;
    Bytes reply;
    for (;;) {
        // Once the expected bytes are in, the deadline no longer counts: each further arrival
        // restarts the quiet wait, so stray bytes after a reply are gathered too.
        const int wait =
            reply.size() >= expected ? static_cast<int>(kQuiet.count()) : RemainingMs(deadline);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait) <= 0 || (p.revents & POLLIN) == 0) return reply;
        std::array<std::uint8_t, 256> buffer{};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) return reply;
        reply.insert(reply.end(), buffer.begin(), buffer.begin() + n);
    }
}

Bytes LineMaster::readBlock(std::uint8_t function, std::uint8_t unit) {
    const Bytes reply = exchange(WithCrc({unit, function, 0x00, 0x00, 0x00, 0x0C}), 29);
    // 3 + 24 + 2 = 29 bytes; an exception reply is shorter and so comes back as empty.
    if (reply.size() != 29 || !EndsWithCrc(reply) || reply[0] != unit) return {};
    return reply;
}

bool LineMaster::deviceGone(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR)) return true;
        // Pending data is read and dropped, or poll would keep returning at once for the same
        // bytes.
        std::array<std::uint8_t, 64> buffer{};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EIO) return true;
    }
}

}  // namespace pelmora::loadsim::test
