/*
 * Signals are blocked first and then collected through one descriptor, which WaitUntil reads and
 * polls in turn until a signal or the deadline comes.
 */
#include "master/StopSignals.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pelmora::ctl {

StopSignals::StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // The mask belongs to the calling thread and is inherited by threads it starts later, so this
    // has to run before them: a thread with the signals unblocked could still take one by its
    // default action.
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0 ||
        (fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK)) < 0) {
        throw std::runtime_error(std::string("cannot take the stop signals: ") +
                                 std::strerror(errno));
    }
}

StopSignals::~StopSignals() {
    ::close(fd);
}

std::optional<int> StopSignals::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        signalfd_siginfo info{};
        // Read before the clock is looked at, so a past deadline still finds a waiting signal; the
        // descriptor does not block, and an empty one falls through to the poll.
        if (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            return static_cast<int>(info.ssi_signo);
        }
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // Rounded up, so the wait never ends a little before the deadline and spins.
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        // An interrupted poll goes round again with the time left worked out afresh.
        if (ready < 0 && errno != EINTR) return std::nullopt;
    }
}

std::string StopSignals::NameOf(int signal) const {
    return SignalName(signal);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace pelmora::ctl
