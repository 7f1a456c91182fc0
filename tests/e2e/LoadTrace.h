#pragma once

// What the virtual load saw and sent, read back from its trace file.

#include <QString>
#include <cstdint>
#include <vector>

#include "protocol/Frames.h"

namespace pelmora::e2e {

struct TraceFrame {
    double timeMs = 0;
    bool received = false;  // true: a request from the console; false: the load's reply
    std::vector<std::uint8_t> bytes;
};

std::vector<TraceFrame> ReadTrace(const QString& path);
inline std::vector<std::uint8_t> Bytes(const CommandFrame& frame) {
    return {frame.begin(), frame.end()};
}
std::vector<TraceFrame> Requests(const std::vector<TraceFrame>& trace);
// Replies to reads (function 3 or 4) whose register bytes are complete.
std::vector<TraceFrame> ReadReplies(const std::vector<TraceFrame>& trace, std::uint8_t function);
// The console's Write Single Register requests, in order.
std::vector<std::vector<std::uint8_t>> Writes(const std::vector<TraceFrame>& trace);
std::vector<std::uint8_t> WriteFrame(std::uint8_t unit, std::uint8_t reg, std::uint16_t value);

}  // namespace pelmora::e2e
