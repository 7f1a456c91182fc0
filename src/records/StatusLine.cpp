/*
 * Writes notes and one rewritable line to stderr. Show keeps in shown what it last put on the
 * screen, so that Note can erase that line, print its own text and draw the line again, and Clear
 * can remove it. When the object is not live, only Note writes.
 */
#include "records/StatusLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace pelmora::ctl {

namespace {

constexpr const char* kEraseLine = "\r\033[K";

// A line longer than the terminal would wrap, and the next rewrite could not erase it.
std::string FitToTerminal(const std::string& text) {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return text;
    std::string fitted;
    std::size_t columns = 0;
    for (char c : text) {
        // In UTF-8 a byte of the form 10xxxxxx continues a character and takes no column of its
        // own. At 80 columns the 80th character ends the loop, so 79 are kept and the last column
        // stays free.
        const bool startsCharacter = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (startsCharacter && ++columns >= size.ws_col) break;
        fitted += c;
    }
    return fitted;
}

}  // namespace

StatusLine::StatusLine(bool live) : isLive(live) {}

StatusLine::~StatusLine() {
    Clear();
}

void StatusLine::Show(const std::string& text) {
    if (!isLive) return;
    shown = FitToTerminal(text);
    std::fprintf(stderr, "%s%s", kEraseLine, shown.c_str());
    std::fflush(stderr);
}

void StatusLine::Note(const std::string& text) {
    if (isLive && !shown.empty()) std::fputs(kEraseLine, stderr);
    std::fprintf(stderr, "pelmora-ctl: %s\n", text.c_str());
    if (isLive && !shown.empty()) std::fputs(shown.c_str(), stderr);
    std::fflush(stderr);
}

void StatusLine::Clear() {
    if (!isLive || shown.empty()) return;
    std::fputs(kEraseLine, stderr);
    std::fflush(stderr);
    // An empty shown means that no live line is on the screen, so the destructor writes nothing
    // after an earlier Clear.
    shown.clear();
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace pelmora::ctl
