// The guard itself: waits for the run's end on its pipe and, unless the run said that it
// ended the input its own way, switches the input off and confirms it: a load that is there
// is asked as long as the run's own off would ask it, a device that went away is waited for as
// long as the run's off deadline, and taken back only as the same device with the same load.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "link/DeviceLock.h"
#include "master/ExitStatus.h"
#include "programs/DischargeRecord.h"
#include "programs/OffGuard.h"
#include "programs/OffGuardLine.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kAttemptLimit{1};
constexpr std::chrono::milliseconds kRetryPause{50};
constexpr std::chrono::seconds kReopenPeriod{1};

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

void Say(const std::string& text) {
    std::fprintf(stderr, "pelmora-ctl: off guard: %s\n", text.c_str());
}

std::string MinutesText(std::chrono::milliseconds d) {
    char text[32];
    const double seconds = std::chrono::duration<double>(d).count();
    if (seconds >= 60) {
        std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    } else {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    }
    return text;
}

void Release(int fd) {
    if (fd < 0) return;
    // The run that made the line exclusive cannot clear it any more.
    ClearExclusive(fd);
    ::close(fd);
}

struct GuardResult {
    bool confirmed = false;
    std::string failure;
};

// The line as the run left it, then whatever the same device is found as once it is back.
class GuardedLine {
  public:
    explicit GuardedLine(const OffGuardTarget& target) : target(target), fd(kGuardLineFd) {
        // A line that is no terminal (any more) is a device that is gone.
        if (::isatty(fd) != 1) {
            ::close(fd);
            fd = -1;
            return;
        }
        // Every wait is a poll with a deadline: a read must never block.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~GuardedLine() { Release(fd); }

    int Descriptor() const { return fd; }
    void Lost() {
        Release(fd);
        fd = -1;
    }
    // One look for the device, at most once a second: false while it is not back.
    bool Reopened(Clock::time_point now, std::string& failure) {
        if (now < nextLook) return false;
        nextLook = now + kReopenPeriod;
        const auto where = WhereNow(target.origin);
        if (!where) return false;
        const auto opened = ReopenLine(*where);
        if (!opened) return false;
        if (!SameLoad(*opened)) {
            Release(*opened);
            failure = AnotherDeviceText(*where);
            if (failure != lastTold) Say(failure);
            lastTold = failure;
            return false;
        }
        fd = *opened;
        Say(target.device + " is back as " + *where + "; switching the input off");
        return true;
    }

  private:
    // Read only: anything else at the path is never written to.
    bool SameLoad(int line) const {
        if (!target.load) return true;
        const auto values = ReadHoldingOnce(
            line, target.load->unit, kFirstCalibrationRegister,
            static_cast<std::uint8_t>(target.load->calibration.size()), Clock::now() + kAttemptLimit);
        return values && std::equal(values->begin(), values->end(),
                                    target.load->calibration.begin());
    }

    const OffGuardTarget& target;
    int fd;
    Clock::time_point nextLook{};
    std::string lastTold;
};

GuardResult SwitchOffAndConfirm(const OffGuardTarget& target) {
    const auto start = Clock::now();
    // A load that is there is asked from the moment it is there.
    auto answeringSince = start;
    GuardedLine line(target);
    GuardResult result;
    bool waitTold = false;
    for (;;) {
        const auto now = Clock::now();
        if (line.Descriptor() >= 0) {
            const OffAttempt attempt =
                SwitchOffOnce(line.Descriptor(), target.unit, now + kAttemptLimit);
            if (attempt.confirmed) {
                result.confirmed = true;
                return result;
            }
            result.failure = attempt.failure;
            if (attempt.lineGone) line.Lost();
        }
        const bool gone = line.Descriptor() < 0;
        if (gone ? Clock::now() - start >= target.lost
                 : Clock::now() - answeringSince >= target.answering) {
            return result;
        }
        if (gone && !waitTold) {
            Say(target.device + " is gone; waiting up to " + MinutesText(target.lost) +
                " for it to come back to switch the input off");
            waitTold = true;
        }
        if (!gone) {
            std::this_thread::sleep_for(kRetryPause);
        } else if (line.Reopened(Clock::now(), result.failure)) {
            answeringSince = Clock::now();
        } else {
            std::this_thread::sleep_for(kRetryPause);
        }
    }
}

// The run's CSV, if it keeps one: its last row says how the run ended. Not created anew.
void AppendEvent(const std::optional<std::string>& csv, const std::string& text) {
    if (!csv) return;
    const int fd = ::open(csv->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    const std::string line = DischargeEventLine(std::chrono::system_clock::now(), text);
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!written || ::fsync(fd) != 0) Say("cannot write its row to " + *csv);
    ::close(fd);
}

}  // namespace

int RunOffGuard(int argc, char** argv) {
    const auto target = TargetFromWords(std::vector<std::string>(argv, argv + argc));
    if (!target || ::fcntl(kGuardPipeFd, F_GETFD) < 0 || ::fcntl(kGuardLineFd, F_GETFD) < 0) {
        std::fprintf(stderr, "pelmora-ctl: %s is started by a discharge, not by hand\n",
                     kOffGuardMode);
        return static_cast<int>(ExitStatus::Usage);
    }
    // The terminal's keys and hang-up are the run's to answer; this process outlives them.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    if (RunDisarmed()) return 0;

    const GuardResult result = SwitchOffAndConfirm(*target);
    const std::string& device = target->device;
    if (result.confirmed) {
        Say("the run on " + device + " ended without switching the input off; the guard "
            "switched it off and unit " + std::to_string(target->unit) + " confirmed it");
        AppendEvent(target->csv, "off guard: the run ended without its off; input off confirmed");
        return 0;
    }
    Say("the run on " + device + " ended without switching the input off, and the guard could "
        "not confirm the off (" + result.failure + "): the load may still be drawing current: "
        "switch it off at the load");
    AppendEvent(target->csv,
                "off guard: the run ended without its off; input off not confirmed: " +
                    result.failure);
    return static_cast<int>(ExitStatus::OffNotConfirmed);
}

}  // namespace pelmora::ctl
