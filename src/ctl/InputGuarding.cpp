/*
 * Arms, renews and drops the off guard as the input's state changes. GuardedLoad::Write arms it
 * ahead of the register write, and Run, when Due calls for it, brings it back in line with Wanted.
 * Both work on one optional guard, whose presence stands for being armed.
 */
#include "ctl/InputGuarding.h"

#include "master/LoadRegisters.h"

namespace pelmora::ctl {

namespace {

constexpr std::chrono::milliseconds kGuardLook{100};

}  // namespace

std::chrono::steady_clock::time_point InputGuarding::Due() const {
    // The zero time point is already past, so a mismatch is due at once; with no guard and no need
    // of one, max never comes due.
    if (Wanted() != guard.has_value()) return {};
    return guard ? lastLook + kGuardLook : std::chrono::steady_clock::time_point::max();
}

void InputGuarding::Run() {
    lastLook = std::chrono::steady_clock::now();
    if (!Wanted()) {
        Disarm();
        return;
    }
    if (guard && !guard->Alive()) guard.reset();
    if (!guard) Arm();
}

std::optional<std::string> InputGuarding::ArmBeforeSwitchOn() {
    if (guard && guard->Alive()) return std::nullopt;
    guard.reset();
    try {
        Arm();
    } catch (const CtlFailure& failure) {
        // Only a CtlFailure becomes refusal text; other exceptions pass on to the caller.
        return failure.what();
    }
    return std::nullopt;
}

void InputGuarding::Rearm() {
    if (!guard) return;
    // The new guard stands before the old one leaves: a kill between them finds one.
    OffGuard old = std::move(*guard);
    guard.reset();
    try {
        Arm();
    } catch (...) {
        // Without a new guard the old one still goes, and guard stays empty.
        old.Disarm();
        throw;
    }
    old.Disarm();
}

void InputGuarding::Disarm() {
    if (!guard) return;
    guard->Disarm();
    guard.reset();
}

void InputGuarding::HandOver() {
    if (!guard) return;
    guard->HandOver();
    guard.reset();
}

void InputGuarding::Arm() {
    guard.emplace(OffGuard::Arm(GuardTargetOf(session, unit)));
}

std::optional<std::string> GuardedLoad::Write(const RegisterWrite& write) {
    if (write.reg == kInputRegister && write.value != kInputOff) {
        if (auto refused = guarding.ArmBeforeSwitchOn()) return refused;
    }
    return load.Write(write);
}

}  // namespace pelmora::ctl
