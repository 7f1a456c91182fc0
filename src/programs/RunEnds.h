#pragma once

// How every run that switches the input on begins: refused when the input is already on,
// unless forced, before anything is written.

#include "programs/DischargeTally.h"
#include "programs/ProgramLoad.h"
#include "records/BdfMetadata.h"

namespace pelmora::ctl {

struct StartState {
    Counters counters;  // the load's, before the start
    bool inputOn = false;
    BdfLoad load;  // which load, and its calibration
};

// The load before the start. Throws CtlFailure(Usage) when its input is on and force was not
// given, and whatever the reads throw: nothing has been written then.
StartState ReadBeforeStart(ProgramLoad& load, bool force);

}  // namespace pelmora::ctl
