/*
 * Turns the loss of a session's device into a paced cycle of release, retry and report. Tend is
 * one step of that cycle: it notes a new loss, or makes a single reopen attempt once nextAttempt
 * has come, and tells the outcome through onEvent. WaitUntil runs Tend during a pause, so the link
 * can come back while the caller only waits.
 */
#include "master/LinkRecovery.h"

#include <cstdio>
#include <utility>

namespace pelmora::ctl {
namespace {

std::string SecondsText(LinkRecovery::Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

LinkRecovery::LinkRecovery(LoadSession& session, std::function<void(const Event&)> onEvent)
    : session(session), onEvent(std::move(onEvent)) {}

void LinkRecovery::Tend(Clock::time_point now) {
    if (!down) {
        if (!session.Lost()) return;
        down = true;
        attempts = 0;
        anotherDeviceTold = false;
        since = now;
        // The first attempt waits a full period too: a loss noted at 10.0 s is first retried at
        // 11.0 s.
        nextAttempt = now + kRetryPeriod;
        session.ReleaseIfLost();
        onEvent({Change::Lost, 0, session.device() + ": link lost; reopening it once a second"});
        return;
    }
    if (now < nextAttempt) return;
    ++attempts;
    // Counted from now and not from the time missed, so a late call makes one attempt, not a
    // burst.
    nextAttempt = now + kRetryPeriod;
    if (session.ReopenIfLost()) {
        down = false;
        onEvent({Change::Back, attempts,
                 session.device() + ": link back at attempt " + std::to_string(attempts) +
                     ", " + SecondsText(now - since) + " s after it was lost"});
        return;
    }
    const auto& failure = session.LastReopenFailure();
    const std::string why = failure.value_or(session.device());
    if (session.AnotherDeviceFound() && !anotherDeviceTold) {
        onEvent({Change::AnotherDevice, attempts, why});
    }
    // Falls back to false when an attempt fails otherwise, so a wrong device found after that is
    // told anew.
    anotherDeviceTold = session.AnotherDeviceFound();
    onEvent({Change::AttemptFailed, attempts,
             "reopen attempt " + std::to_string(attempts) + " failed: " + why});
}

std::optional<int> LinkRecovery::WaitUntil(StopSource& stops, Clock::time_point deadline) {
    // An attempt due exactly at the deadline is left to a later Tend.
    while (down && nextAttempt < deadline) {
        if (const auto signal = stops.WaitUntil(nextAttempt)) return signal;
        Tend();
    }
    return stops.WaitUntil(deadline);
}

std::optional<LinkRecovery::Clock::time_point> LinkRecovery::DownSince() const {
    if (!down) return std::nullopt;
    return since;
}

}  // namespace pelmora::ctl
