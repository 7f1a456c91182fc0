/*
 * Blocks five signals and reads them back one at a time through a non-blocking signalfd, so they
 * arrive as data rather than as interruptions. The constructor sets up the mask and the
 * descriptor; the event loop polls fd() and then calls take() until it returns nothing.
 */
#include "loadsim/SignalInbox.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace pelmora::loadsim {

SignalInbox::SignalInbox() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&set, sig);
    // Blocking comes before signalfd: an unblocked signal would still take its default action,
    // which for all five ends the process.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
}

SignalInbox::~SignalInbox() {
    ::close(signalFd);
}

std::optional<Command> SignalInbox::take() {
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t n = ::read(signalFd, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return std::nullopt;
        // A short read, even one of zero bytes, leaves errno unset, so EIO stands in for it.
        throw std::system_error(n < 0 ? errno : EIO, std::generic_category(), "read signalfd");
    }
    switch (info.ssi_signo) {
        case SIGUSR1:
            return Command::ToggleSilence;
        case SIGUSR2:
            return Command::TogglePlug;
        // SIGINT, SIGTERM and SIGHUP all end up here.
        default:
            return Command::Stop;
    }
}

}  // namespace pelmora::loadsim
