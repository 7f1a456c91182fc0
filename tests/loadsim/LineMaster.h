#pragma once

// A small Modbus master of the tests' own on the load's device: one request out, whatever
// comes back in.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Crc.h"

namespace pelmora::loadsim::test {

using Bytes = std::vector<std::uint8_t>;

// Register n of a 29-byte read reply.
int RegisterOf(const Bytes& reply, int n);

class LineMaster {
  public:
    // Opens the device raw at 9600 8N1; throws std::runtime_error when it cannot.
    explicit LineMaster(const std::string& device);
    ~LineMaster();
    LineMaster(const LineMaster&) = delete;
    LineMaster& operator=(const LineMaster&) = delete;

    // Sends the request and gathers the reply: until `expected` bytes have come and the line
    // has then been quiet a while, or the timeout passes.
    Bytes exchange(const Bytes& request, std::size_t expected,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    // Reads of all twelve registers of a block; empty when no good reply came.
    Bytes readBlock(std::uint8_t function, std::uint8_t unit = 1);
    // True once a read reports the device gone (EIO or a hang-up).
    bool deviceGone(std::chrono::milliseconds timeout);

  private:
    int fd = -1;
};

}  // namespace pelmora::loadsim::test
