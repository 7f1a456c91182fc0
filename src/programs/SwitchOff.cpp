#include "programs/SwitchOff.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace pelmora::ctl {

namespace {

// Between attempts that fail at once, so they do not spin.
constexpr std::chrono::milliseconds kPause{200};

}  // namespace

OffResult SwitchOff(ProgramLoad& load, const OffLimits& limits, StopSource& stops) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A load that is there is asked from the moment it is there: a device back after a long
    // wait gets the whole time to confirm.
    auto answeringSince = start;
    bool wasDown = false;
    OffResult result;
    for (;;) {
        load.Tend();
        if (!load.Down() && std::exchange(wasDown, false)) answeringSince = Clock::now();
        if (!load.Down()) {
            ++result.attempts;
            const auto failure = load.TryApply(InputWrite(false));
            if (!failure) {
                result.confirmedAt = Clock::now();
                return result;
            }
            result.lastFailure = failure->what();
            load.Tend();
        }
        wasDown = wasDown || load.Down();
        result.limit = load.Down() ? limits.lost : limits.answering;
        const auto deadline = (load.Down() ? start : answeringSince) + result.limit;
        const auto now = Clock::now();
        if (now >= deadline) return result;
        if (load.Down()) {
            if (result.lastFailure.empty()) result.lastFailure = load.Device() + " is gone";
            if (load.WaitUntil(stops, std::min(deadline, now + LinkRecovery::kRetryPeriod))) {
                result.limit = Clock::now() - start;
                return result;
            }
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(kPause, deadline - now));
        }
    }
}

}  // namespace pelmora::ctl
