/*
 * Formats requests, replies and notes as text and passes them all to line(), which stamps and
 * writes them. A null file means tracing is off, and line() is where that is checked, so callers
 * need not ask.
 */
#include "loadsim/Trace.h"

#include <cerrno>
#include <system_error>

namespace pelmora::loadsim {
namespace {

std::string WithBytes(const char* direction, std::span<const std::uint8_t> bytes) {
    std::string text = direction;
    for (std::uint8_t b : bytes) {
        // Room for a space, two hex digits and the closing zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    return text;
}

}  // namespace

Trace::Trace(const std::string& path) {
    if (path.empty()) return;
    // Append mode keeps the lines of earlier runs.
    file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot open trace " + path);
    }
}

Trace::~Trace() {
    if (file != nullptr) std::fclose(file);
}

void Trace::received(std::span<const std::uint8_t> bytes, Clock::time_point at) {
    line(WithBytes("rx", bytes), at);
}

void Trace::sent(std::span<const std::uint8_t> bytes, Clock::time_point at) {
    line(WithBytes("tx", bytes), at);
}

void Trace::note(const char* what, Clock::time_point at) {
    line(std::string("note ") + what, at);
}

void Trace::line(const std::string& text, Clock::time_point at) {
    if (file == nullptr) return;
    // The caller's time is used, not the time of writing, so lines from one pass of the loop can
    // carry the same stamp.
    const double ms = std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
    std::fprintf(file, "%.3f %s\n", ms, text.c_str());
    // Readers follow the file while the load runs.
    std::fflush(file);
}

}  // namespace pelmora::loadsim
