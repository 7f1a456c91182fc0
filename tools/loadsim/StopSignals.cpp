/*
 * Blocks three signals for the calling thread and opens a signalfd that reports them. The blocking
 * comes first, because their default action would otherwise end the process.
 */
#include "loadsim/StopSignals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace pelmora::loadsim {

StopSignals::StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    }
    // Without SFD_NONBLOCK a read waits for a signal, so poll the descriptor first.
    signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
}

StopSignals::~StopSignals() {
    ::close(signalFd);
}

}  // namespace pelmora::loadsim
