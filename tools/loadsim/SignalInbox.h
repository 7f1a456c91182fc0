#pragma once

// The signals the load obeys, turned into a readable descriptor so that the event loop takes
// them in turn: SIGINT, SIGTERM and SIGHUP end it cleanly instead of killing it with its link
// still in place; SIGUSR1 makes it fall silent or answer again; SIGUSR2 pulls its plug or puts
// it back.

#include <optional>

namespace pelmora::loadsim {

enum class Command { Stop, ToggleSilence, TogglePlug };

class SignalInbox {
  public:
    // Throws std::system_error when the signals cannot be caught.
    SignalInbox();
    ~SignalInbox();
    SignalInbox(const SignalInbox&) = delete;
    SignalInbox& operator=(const SignalInbox&) = delete;

    int fd() const { return signalFd; }
    // The command of a signal that has arrived; nothing when none is waiting.
    std::optional<Command> take();

  private:
    int signalFd = -1;
};

}  // namespace pelmora::loadsim
