#pragma once

// The virtual serial device: a pseudo-terminal whose master side is the load's end of the
// line. A slave descriptor stays open here, so the master sees no hang-up while no one else
// has the device open.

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
    const std::string& devicePath() const { return path; }
    // Pulls the plug: whoever has the device open sees it gone.
    void close();

  private:
    void openBothSides();

    int masterFd = -1;
    int slaveFd = -1;
    std::string path;
};

}  // namespace pelmora::loadsim
