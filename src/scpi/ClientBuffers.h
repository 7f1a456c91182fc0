#pragma once

// What one client has sent and not yet had carried out, and what it has not yet taken of its
// replies, both bounded: no client can make the server hold more than a few of its lines and
// replies, however it behaves.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace pelmora::ctl {

inline constexpr std::size_t kMaxLine = 4096;
// Lines waiting beyond this stop the reading from the client until they are done.
inline constexpr std::size_t kMaxWaitingInput = 64 * 1024;
// Replies a client has not taken beyond this end its connection: it does not read.
inline constexpr std::size_t kMaxWaitingOutput = 64 * 1024;

struct WaitingLine {
    std::string text;      // without its line end
    bool overrun = false;  // longer than kMaxLine: refused whole, not carried out
};

class ClientBuffers {
  public:
    // Bytes as they came; lines end in LF, a CR before it is dropped.
    void Received(std::string_view bytes);
    bool HasLine() const { return !lines.empty(); }
    WaitingLine TakeLine();
    const WaitingLine& NextLine() const { return lines.front(); }
    bool InputFull() const { return waitingInput >= kMaxWaitingInput; }
    // The client sends no more: a line it did not end is no line.
    void Ended() { partial.clear(); }
    // Drops the lines keep does not want, and the line not yet ended.
    void KeepOnly(bool (*keep)(std::string_view line));

    // false once the replies waiting exceed kMaxWaitingOutput.
    [[nodiscard]] bool Queue(std::string_view reply);
    const std::string& Output() const { return output; }
    void Sent(std::size_t count) { output.erase(0, count); }
    void DropOutput() { output.clear(); }

  private:
    std::string partial;
    bool discarding = false;  // within a line already found too long
    std::deque<WaitingLine> lines;
    std::size_t waitingInput = 0;
    std::string output;
};

}  // namespace pelmora::ctl
