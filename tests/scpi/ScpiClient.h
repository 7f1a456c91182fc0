#pragma once

// A plain TCP client of the test's own, for what real clients will not do on purpose:
// overlong lines, garbage, never reading, leaving mid-request.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::ctl::test {

class ScpiClient {
  public:
    // receiveBuffer: SO_RCVBUF in bytes, 0 for the system's.
    explicit ScpiClient(std::uint16_t port, int receiveBuffer = 0);
    ~ScpiClient();
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    bool connected() const { return fd >= 0; }
    // All of bytes, or false.
    bool Send(std::string_view bytes);
    // The next line without its LF; nullopt at the deadline or when the server closed.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Sends the line and its LF, then reads the reply.
    std::optional<std::string> Query(std::string_view line);
    // Whether the server closed the connection by the deadline.
    bool ClosedByServer(std::chrono::milliseconds timeout);
    // A reset instead of an orderly close: the server's next write fails at once.
    void Abort();
    int descriptor() const { return fd; }

  private:
    int fd = -1;
    std::string received;
};

}  // namespace pelmora::ctl::test
