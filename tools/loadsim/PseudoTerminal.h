#pragma once

// The virtual serial device: a pseudo-terminal whose master side is the load's end of the
// line. A slave descriptor stays open here, so the master sees no hang-up while no one else
// has the device open. An adapter's exclusivity (TIOCEXCL) ends at its last close; a
// pseudo-terminal's would last as long as its master, so at every close of the device the
// load looks whether any other process still has it open, and clears it when none has.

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
    // Readable when someone closed the device; then call noteCloses(), and once the line is
    // quiet (looking through /proc takes milliseconds) clearExclusivityIfUnheld().
    int openerWatch() const { return watchFd; }
    void noteCloses();
    bool closeNoted() const { return closePending; }
    void clearExclusivityIfUnheld();
    const std::string& devicePath() const { return path; }
    // Pulls the plug: whoever has the device open sees it gone.
    void close();

  private:
    void openBothSides();
    // Whether a process other than this one has the device open, or holds its lock.
    bool openElsewhere() const;

    int masterFd = -1;
    int slaveFd = -1;
    int watchFd = -1;
    bool closePending = false;
    std::string path;
};

}  // namespace pelmora::loadsim
