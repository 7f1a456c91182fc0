#pragma once

// The trace file: one line per request received and per reply sent, e.g.
// "12345.678 rx 01 03 00 00 00 0C 45 CF", the time in milliseconds of the monotonic clock; and
// one per change of the load's own state, e.g. "12345.678 note silent".

#include <cstdio>
#include <span>
#include <string>

#include "loadsim/RequestFramer.h"

namespace pelmora::loadsim {

class Trace {
  public:
    // An empty path traces nothing. Throws std::system_error when the file cannot be opened.
    explicit Trace(const std::string& path);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    void received(std::span<const std::uint8_t> bytes, Clock::time_point at);
    void sent(std::span<const std::uint8_t> bytes, Clock::time_point at);
    void note(const char* what, Clock::time_point at);

  private:
    void line(const std::string& text, Clock::time_point at);

    std::FILE* file = nullptr;
};

}  // namespace pelmora::loadsim
