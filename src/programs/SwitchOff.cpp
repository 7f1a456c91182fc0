#include "programs/SwitchOff.h"

#include <algorithm>
#include <thread>

namespace pelmora::ctl {

namespace {

// Between attempts that fail at once (a device that is gone), so they do not spin.
constexpr std::chrono::milliseconds kPause{200};

}  // namespace

OffResult SwitchOff(LoadSession& session, int unit, std::chrono::steady_clock::duration limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    OffResult result;
    for (;;) {
        ++result.attempts;
        const auto failure = session.ReopenIfLost()
                                 ? session.TryWriteVerified(unit, InputWrite(false))
                                 : std::optional<CtlFailure>(CtlFailure(
                                       ExitStatus::NoAnswer, session.device() + " is gone"));
        if (!failure) {
            result.confirmedAt = Clock::now();
            return result;
        }
        result.lastFailure = failure->what();
        const auto now = Clock::now();
        if (now >= deadline) return result;
        std::this_thread::sleep_for(std::min<Clock::duration>(kPause, deadline - now));
    }
}

}  // namespace pelmora::ctl
