/*
 * Keeps a small table of exclusive descriptors in lock-free style slots that a signal handler
 * walks, clearing the flag on each before the signal ends the program. Callers register a
 * descriptor while it is open and remove it before closing.
 */
#include "master/ExclusiveRelease.h"

#include <sys/ioctl.h>

#include <array>
#include <atomic>
#include <csignal>

namespace pelmora::ctl {

namespace {

constexpr int kNone = -1;
// More than one master at a time exists only while a lost device is taken up again.
std::array<std::atomic<int>, 4> registered{kNone, kNone, kNone, kNone};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void ClearAndDie(int signal) {
    for (auto& fd : registered) {
        const int held = fd.load();
        if (held != kNone) ::ioctl(held, TIOCNXCL);
    }
    // The signal is blocked while its handler runs, so the raised one takes effect on return, and
    // the program still ends by that signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlers() {
    for (int signal : kStopSignals) {
        struct sigaction current {};
        // A signal already ignored or handled keeps its disposition.
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction clearing {};
        clearing.sa_handler = ClearAndDie;
        sigemptyset(&clearing.sa_mask);
        for (int other : kStopSignals) sigaddset(&clearing.sa_mask, other);
        ::sigaction(signal, &clearing, nullptr);
    }
}

}  // namespace

void ReleaseExclusiveOnSignal(int fd) {
    static const bool installed = (InstallHandlers(), true);
    static_cast<void>(installed);
    for (auto& slot : registered) {
        // Reset for each slot, because a failed exchange overwrites it with the slot's value.
        int free = kNone;
        if (slot.compare_exchange_strong(free, fd)) return;
    }
}

// Must run before the close: the number may be reused, and a signal would then act on another
// file.
void ForgetExclusive(int fd) {
    for (auto& slot : registered) {
        int held = fd;
        slot.compare_exchange_strong(held, kNone);
    }
}

}  // namespace pelmora::ctl
