#pragma once

// The four mode radios as one group.

#include "control/ConsoleControls.h"
#include "protocol/Frames.h"
#include "protocol/RegisterMap.h"

class QRadioButton;

namespace pelmora {

QRadioButton* RadioOf(const ConsoleControls& controls, RegulationMode mode);
ModeRadios CheckedRadios(const ConsoleControls& controls);
// Clears all four marks, which an exclusive group does not allow by itself.
void ClearModeRadios(const ConsoleControls& controls);

}  // namespace pelmora
