#include "loadsim/Silence.h"

namespace pelmora::loadsim {

Silence::Silence(std::optional<Clock::time_point> from, std::optional<Clock::time_point> until)
    : from(from), until(until) {}

bool Silence::update(Clock::time_point now) {
    const bool before = silent;
    // Each set time acts once, so that a toggle afterwards holds.
    if (from && now >= *from) {
        silent = true;
        from.reset();
    }
    if (!from && until && now >= *until) {
        silent = false;
        until.reset();
    }
    return silent != before;
}

std::optional<Clock::time_point> Silence::nextChange() const {
    return from ? from : until;
}

}  // namespace pelmora::loadsim
