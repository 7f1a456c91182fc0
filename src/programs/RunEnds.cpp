#include "programs/RunEnds.h"

#include "master/LoadRegisters.h"
#include "programs/LoadSample.h"
#include "programs/SwitchOff.h"

namespace pelmora::ctl {

StartState ReadBeforeStart(LoadSession& session, int unit, bool force) {
    const RegisterBlock settings = session.ReadBlock(unit, RegisterKind::Holding);
    const bool inputOn = (settings[kInputRegister] & 0xFF) == kInputOn;
    if (inputOn && !force) {
        throw CtlFailure(ExitStatus::Usage,
                         session.device() + ": the input of unit " + std::to_string(unit) +
                             " is already on, so something else may be using the load; "
                             "nothing was written: switch it off first, or give --force");
    }
    return {CountersOf(MeasurementsOnly(session.ReadBlock(unit, RegisterKind::Input))), inputOn};
}

OffEnding EndWithInputOff(LoadSession& session, int unit) {
    const OffResult off = SwitchOff(session, unit, kOffConfirmLimit);
    OffEnding ending;
    ending.confirmedAt = off.confirmedAt;
    if (!off.confirmedAt) {
        ending.notConfirmed = session.device() + ": " + kMayStillDraw +
                              " (the input off was not confirmed in " +
                              std::to_string(kOffConfirmLimit.count()) + " s, " +
                              std::to_string(off.attempts) + " attempts; the last: " +
                              off.lastFailure + ")";
        return ending;
    }
    const auto after = session.TryReadBlock(unit, RegisterKind::Input);
    if (const auto* block = std::get_if<RegisterBlock>(&after)) {
        ending.counters = CountersOf(MeasurementsOnly(*block));
    }
    return ending;
}

}  // namespace pelmora::ctl
