/*
 * Takes the snapshot a run starts from: it reads the holding registers, refuses if the input is on
 * and not forced, and only then reads the input registers for the counters.
 */
#include "programs/RunEnds.h"

#include "master/LoadRegisters.h"
#include "programs/LoadSample.h"

namespace pelmora::ctl {

StartState ReadBeforeStart(ProgramLoad& load, bool force) {
    const RegisterBlock settings = load.ReadBlock(RegisterKind::Holding);
    // The state sits in the low byte, so the high byte is masked off before the comparison.
    const bool inputOn = (settings[kInputRegister] & 0xFF) == kInputOn;
    if (inputOn && !force) {
        throw CtlFailure(ExitStatus::Usage,
                         load.Device() + ": the input of unit " + std::to_string(load.Unit()) +
                             " is already on, so something else may be using the load; "
                             "nothing was written: switch it off first, or give --force");
    }
    BdfLoad described{load.Device(), load.Unit(), {}};
    // The calibration registers follow one another from holding register 8.
    for (std::size_t i = 0; i < described.calibration.size(); ++i) {
        described.calibration[i] = settings[8 + i];
    }
    return {CountersOf(MeasurementsOnly(load.ReadBlock(RegisterKind::Input))), inputOn,
            described};
}

}  // namespace pelmora::ctl
