#pragma once

// The operator's commands that write the load: mode radios, step buttons, load on and off,
// and the two calibration buttons that point the step buttons at a calibration register.

#include <cstdint>

#include "control/ConsoleContext.h"
#include "control/ModeTable.h"

namespace pelmora {

// One step button: the step in display units, added or taken away.
struct Step {
    bool up;
    double displayUnits;
};

// setpointRaw ± stepUnit × displayUnits in double precision, truncated toward zero.
std::int32_t ComputeTarget(std::int32_t setpointRaw, std::int32_t stepUnit, Step step);

void OnModeRadioClick(ConsoleContext& ctx, const ConsoleMode& mode);
void OnStepButtonClick(ConsoleContext& ctx, Step step);

}  // namespace pelmora
