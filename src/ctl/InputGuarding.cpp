/*
 * Run brings the guard into line with what the instrument says of the input, while Rearm only
 * replaces a guard that is already standing, taking its target from the session anew.
 */
#include "ctl/InputGuarding.h"

namespace pelmora::ctl {

std::chrono::steady_clock::time_point InputGuarding::Due() const {
    const bool wanted = instrument.InputOnByUs();
    // The clock's epoch is long past and so means at once; max means no turn is needed.
    return wanted != guard.has_value() ? std::chrono::steady_clock::time_point{}
                                       : std::chrono::steady_clock::time_point::max();
}

void InputGuarding::Run() {
    if (instrument.InputOnByUs()) {
        if (!guard) Arm();
    } else {
        Disarm();
    }
}

void InputGuarding::Rearm() {
    if (!guard) return;
    Disarm();
    Arm();
}

void InputGuarding::Disarm() {
    if (!guard) return;
    guard->Disarm();
    guard.reset();
}

void InputGuarding::Arm() {
    guard.emplace(OffGuard::Arm(GuardTargetOf(session, unit)));
}

}  // namespace pelmora::ctl
