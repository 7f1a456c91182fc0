/*
 * Sends one register write over a serial device and succeeds only if the same bytes come back in
 * time. A RawLine owns the descriptor for the length of one call and closes it on return. Its
 * constructor reports no failure: a device that did not open shows up as a failed write.
 */
#include "OtherMaster.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "protocol/Crc.h"

namespace pelmora::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class RawLine {
  public:
    explicit RawLine(const QString& device)
        : fd_(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios tio{};
        if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
            cfmakeraw(&tio);  // a CRC byte 0x0A must not become CR LF
            tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~RawLine() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool write(const std::vector<std::uint8_t>& bytes) const {
        // A partial write counts as failure; the rest is not sent.
        return fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) ==
                               static_cast<ssize_t>(bytes.size());
    }
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds timeout) const {
        std::vector<std::uint8_t> got;
        const auto deadline = Clock::now() + timeout;
        while (got.size() < count && Clock::now() < deadline) {
            pollfd pfd{fd_, POLLIN, 0};
            // Counted afresh for each byte, so all share one deadline: 500 ms into a 2000 ms wait,
            // poll gets about 1500.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t b = 0;
            if (::read(fd_, &b, 1) != 1) break;
            got.push_back(b);
        }
        return got;
    }

  private:
    int fd_;
};

}  // namespace

bool WriteRegisterAsAnotherMaster(const QString& device, std::uint8_t reg, std::uint16_t value) {
    const std::vector<std::uint8_t> request =
        WithCrc({0x01, 0x06, 0x00, reg, static_cast<std::uint8_t>(value >> 8),
                 static_cast<std::uint8_t>(value & 0xFF)});
    const RawLine line(device);
    if (!line.write(request)) return false;
    // A short or different answer compares unequal, so a timeout gives false too.
    return line.read(request.size(), std::chrono::milliseconds(2000)) == request;
}

}  // namespace pelmora::e2e
