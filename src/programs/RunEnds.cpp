#include "programs/RunEnds.h"

#include "master/LoadRegisters.h"
#include "programs/LoadSample.h"

namespace pelmora::ctl {

StartState ReadBeforeStart(ProgramLoad& load, bool force) {
    const RegisterBlock settings = load.ReadBlock(RegisterKind::Holding);
    const bool inputOn = (settings[kInputRegister] & 0xFF) == kInputOn;
    if (inputOn && !force) {
        throw CtlFailure(ExitStatus::Usage,
                         load.Device() + ": the input of unit " + std::to_string(load.Unit()) +
                             " is already on, so something else may be using the load; "
                             "nothing was written: switch it off first, or give --force");
    }
    return {CountersOf(MeasurementsOnly(load.ReadBlock(RegisterKind::Input))), inputOn};
}

}  // namespace pelmora::ctl
