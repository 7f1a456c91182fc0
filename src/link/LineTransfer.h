#pragma once

// Reading and writing an open serial line without ever waiting for the far end longer than
// the write time-out, and telling a line with nothing to read from a device that has gone.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pelmora {

// 1000 ms plus 1000 ms per byte: 9 s for an 8-byte frame.
std::int64_t WriteTimeoutMs(std::size_t bytes);

struct LineRead {
    std::size_t count = 0;  // 0 and not gone: nothing to read (another reader may have it)
    bool gone = false;
};

// One read of what the driver holds, never waiting. The device has gone on a hang-up (a read
// of nothing, EIO) or when its node at path has disappeared; any other refusal is a line
// with nothing to read.
LineRead ReadLine(int fd, std::span<std::uint8_t> buffer, const std::string& path);

enum class WriteOutcome { Written, Failed, Gone };

// Discards the driver's unread input and unsent output, so that what is left of an earlier
// exchange is never taken for the answer to this frame, then hands the whole frame to the
// driver within WriteTimeoutMs.
WriteOutcome WriteFrame(int fd, std::span<const std::uint8_t> frame, const std::string& path);

}  // namespace pelmora
