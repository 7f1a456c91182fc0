/*
 * Holds one blocking TCP connection to a server on the loopback address and exchanges LF-ended
 * text lines over it. The constructor connects and leaves fd at -1 when that fails, so callers
 * check connected() rather than catch an exception. ReadLine keeps whatever arrived after a line
 * in received, and later calls take from there before they touch the socket. ClosedByServer reads
 * the socket directly and throws away what it gets, so replies still wanted must be read before it
 * is called.
 */
#include "ScpiClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pelmora::ctl::test {

ScpiClient::ScpiClient(std::uint16_t port, int receiveBuffer) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Before the connect, so that the window offered to the server is small from the start.
    if (fd >= 0 && receiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
    }
}

ScpiClient::~ScpiClient() {
    if (fd >= 0) ::close(fd);
}

bool ScpiClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error return; without it SIGPIPE would end the test process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> ScpiClient::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto end = received.find('\n');
        if (end != std::string::npos) {
            std::string line = received.substr(0, end);
            received.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline already past still looks once at what has arrived.
        pollfd p{fd, POLLIN, 0};
        // The cast to milliseconds cuts the fraction off, so one is added: with 4.6 ms left poll
        // waits 5, not 4, and does not wake before the deadline.
        const int ready = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0);
        if (ready <= 0) {
            if (left.count() <= 0) return std::nullopt;
            continue;
        }
        char bytes[4096];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n <= 0) return std::nullopt;
        received.append(bytes, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ScpiClient::Query(std::string_view line) {
    if (!Send(std::string(line) + "\n")) return std::nullopt;
    return ReadLine();
}

bool ScpiClient::ClosedByServer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char bytes[65536];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        // Replies still in the stream are drained first, since the end of the stream shows only
        // behind them. A reset counts as closed too.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
    return false;
}

void ScpiClient::Abort() {
    // Linger switched on with a time of zero makes close drop unsent data and send a reset.
    // Setting fd to -1 afterwards keeps the destructor from closing the descriptor a second time.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    fd = -1;
}

}  // namespace pelmora::ctl::test
