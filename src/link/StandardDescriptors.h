#pragma once

// Descriptors 0 to 2 that a program was started without: were they left closed, the first
// file it opens (a serial port, a pseudo-terminal) would become its stdin, stdout or stderr,
// and what it prints would go onto the line. Every program fills them first.

namespace pelmora {

struct ClosedAtStart {
    bool stdinClosed = false;
    bool stdoutClosed = false;
    bool stderrClosed = false;
};

// Opens /dev/null on each of 0, 1 and 2 that is closed; call before anything is opened.
ClosedAtStart OpenClosedStandardDescriptors();

}  // namespace pelmora
