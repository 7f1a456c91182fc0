/*
 * Keeps a plugged-in state that turns over at planned times or on a toggle; both ways end in the
 * same flip, which also sets the next planned change.
 */
#include "loadsim/Plug.h"

namespace pelmora::loadsim {
namespace {

Clock::time_point After(Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Plug::Plug(std::optional<ReplugPlan> plan, Clock::time_point start) : plan(plan) {
    if (plan) change = After(start, plan->afterSeconds);
}

void Plug::toggle(Clock::time_point now) {
    flip(now);
}

bool Plug::update(Clock::time_point now) {
    if (!change || now < *change) return false;
    flip(now);
    return true;
}

void Plug::flip(Clock::time_point now) {
    in = !in;
    change.reset();
    // Counts from now rather than from the time that was set, so a late update moves all later
    // changes.
    if (plan) change = After(now, in ? plan->afterSeconds : plan->forSeconds);
}

}  // namespace pelmora::loadsim
