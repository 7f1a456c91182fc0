// The guard itself: waits for the run's end on its pipe and, unless the run said that it
// ended the input its own way, switches the input off and confirms it within a second.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "link/DeviceLock.h"
#include "master/ExitStatus.h"
#include "programs/DischargeRecord.h"
#include "programs/OffGuard.h"
#include "programs/OffGuardLine.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kGuardLimit{1};
constexpr std::chrono::milliseconds kRetryPause{50};

// True when the run said it is done with the input; false when the pipe just closed.
bool RunDisarmed() {
    std::string heard;
    char chunk[16];
    for (;;) {
        const ssize_t n = ::read(kGuardPipeFd, chunk, sizeof chunk);
        if (n > 0) {
            heard.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return heard == "off\n";
        }
    }
}

struct GuardResult {
    bool confirmed = false;
    std::string failure;
};

GuardResult SwitchOffWithin(int unit, const std::string& device) {
    const auto deadline = Clock::now() + kGuardLimit;
    int fd = kGuardLineFd;
    // Every wait below is a poll with the deadline: a read must never block.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    GuardResult result;
    while (Clock::now() < deadline) {
        const OffAttempt attempt = SwitchOffOnce(fd, unit, deadline);
        if (attempt.confirmed) {
            result.confirmed = true;
            break;
        }
        result.failure = attempt.failure;
        if (attempt.lineGone) {
            if (const auto reopened = ReopenLine(device)) {
                if (fd != kGuardLineFd) ::close(fd);
                fd = *reopened;
                continue;
            }
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    // The run that made the line exclusive cannot clear it any more.
    ClearExclusive(fd);
    if (fd != kGuardLineFd) ::close(fd);
    return result;
}

// The run's CSV, if it keeps one: its last row says how the run ended. Not created anew.
void AppendEvent(const std::string& csv, const std::string& text) {
    if (csv.empty()) return;
    const int fd = ::open(csv.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    const std::string line = DischargeEventLine(std::chrono::system_clock::now(), text);
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!written || ::fsync(fd) != 0) {
        std::fprintf(stderr, "pelmora-ctl: off guard: cannot write its row to %s\n", csv.c_str());
    }
    ::close(fd);
}

}  // namespace

int RunOffGuard(int argc, char** argv) {
    int unit = 0;
    const std::string_view unitText = argc == 3 ? argv[0] : "";
    const auto [end, ec] = std::from_chars(unitText.data(), unitText.data() + unitText.size(), unit);
    if (argc != 3 || ec != std::errc() || end != unitText.data() + unitText.size() ||
        ::fcntl(kGuardPipeFd, F_GETFD) < 0 || ::isatty(kGuardLineFd) != 1) {
        std::fprintf(stderr, "pelmora-ctl: %s is started by a discharge, not by hand\n",
                     kOffGuardMode);
        return static_cast<int>(ExitStatus::Usage);
    }
    // The terminal's keys and hang-up are the run's to answer; this process outlives them.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    if (RunDisarmed()) return 0;

    const std::string device = argv[1];
    const std::string csv = argv[2];
    const GuardResult result = SwitchOffWithin(unit, device);
    if (result.confirmed) {
        std::fprintf(stderr,
                     "pelmora-ctl: off guard: the run on %s ended without switching the input "
                     "off; the guard switched it off and unit %d confirmed it\n",
                     device.c_str(), unit);
        AppendEvent(csv, "off guard: the run ended without its off; input off confirmed");
        return 0;
    }
    std::fprintf(stderr,
                 "pelmora-ctl: off guard: the run on %s ended without switching the input off, "
                 "and the guard could not confirm the off (%s): the load may still be drawing "
                 "current: switch it off at the load\n",
                 device.c_str(), result.failure.c_str());
    AppendEvent(csv, "off guard: the run ended without its off; input off not confirmed: " +
                         result.failure);
    return static_cast<int>(ExitStatus::OffNotConfirmed);
}

}  // namespace pelmora::ctl
