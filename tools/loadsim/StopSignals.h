#pragma once

// SIGINT, SIGTERM and SIGHUP turned into a readable descriptor, so the event loop ends
// cleanly on them instead of dying with its link still in place.

namespace pelmora::loadsim {

class StopSignals {
  public:
    // Throws std::system_error when the signals cannot be caught.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int fd() const { return signalFd; }

  private:
    int signalFd = -1;
};

}  // namespace pelmora::loadsim
