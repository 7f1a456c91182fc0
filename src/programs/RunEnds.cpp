#include "programs/RunEnds.h"

#include "master/LoadRegisters.h"
#include "programs/LoadSample.h"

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
    BdfLoad load{session.device(), unit, {}};
    for (std::size_t i = 0; i < load.calibration.size(); ++i) load.calibration[i] = settings[8 + i];
    return {CountersOf(MeasurementsOnly(session.ReadBlock(unit, RegisterKind::Input))), inputOn,
            load};
}

}  // namespace pelmora::ctl
