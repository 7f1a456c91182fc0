#pragma once

// The virtual serial device: a pseudo-terminal whose master side is the load's end of the
// line. A slave descriptor stays open here, so the master sees no hang-up while no one else
// has the device open. An adapter's exclusivity (TIOCEXCL) ends at its last close; a
// pseudo-terminal's would last as long as its master, so the opens and closes of the device
// by others are counted and the last close clears it here.

#include <cstdint>
#include <optional>
#include <string>

namespace pelmora::loadsim {

class PseudoTerminal {
  public:
    // Throws std::system_error when no pseudo-terminal can be had.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return masterFd; }
    // Readable when someone opened or closed the device; then call noteOpensAndCloses().
    int openerWatch() const { return watchFd; }
    void noteOpensAndCloses();
    const std::string& devicePath() const { return path; }
    // Pulls the plug: whoever has the device open sees it gone.
    void close();

  private:
    void openBothSides();
    // One inotify event's mask: an open, a close, or events the kernel dropped.
    void count(std::uint32_t mask);

    int masterFd = -1;
    int slaveFd = -1;
    int watchFd = -1;
    // Open descriptions of the device other than this one's; nullopt once the kernel dropped
    // events and the count is lost.
    std::optional<long> openers = 0;
    std::string path;
};

}  // namespace pelmora::loadsim
