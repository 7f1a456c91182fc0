#include "programs/SwitchOff.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace pelmora::ctl {

namespace {

// Between attempts that fail at once, so they do not spin.
constexpr std::chrono::milliseconds kPause{200};

}  // namespace

OffResult SwitchOff(LoadSession& session, int unit, const OffLimits& limits,
                    LinkRecovery& recovery, StopSignals& stops) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A load that is there is asked from the moment it is there: a device back after a long
    // wait gets the whole time to confirm.
    auto answeringSince = start;
    bool wasDown = false;
    OffResult result;
    for (;;) {
        recovery.Tend();
        if (!recovery.Down() && std::exchange(wasDown, false)) answeringSince = Clock::now();
        if (!recovery.Down()) {
            ++result.attempts;
            const auto failure = session.TryWriteVerified(unit, InputWrite(false));
            if (!failure) {
                result.confirmedAt = Clock::now();
                return result;
            }
            result.lastFailure = failure->what();
            recovery.Tend();
        }
        wasDown = wasDown || recovery.Down();
        result.limit = recovery.Down() ? limits.lost : limits.answering;
        const auto deadline = (recovery.Down() ? start : answeringSince) + result.limit;
        const auto now = Clock::now();
        if (now >= deadline) return result;
        if (recovery.Down()) {
            if (result.lastFailure.empty()) result.lastFailure = session.device() + " is gone";
            if (recovery.WaitUntil(stops, std::min(deadline, now + LinkRecovery::kRetryPeriod))) {
                result.limit = Clock::now() - start;
                return result;
            }
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(kPause, deadline - now));
        }
    }
}

}  // namespace pelmora::ctl
