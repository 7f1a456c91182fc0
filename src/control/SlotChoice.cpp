/*
 * The first rule that applies wins, so the order of the checks is the priority; with no command
 * waiting, settings and measurements alternate.
 */
#include "control/SlotChoice.h"

namespace pelmora {

Slot ChooseSlot(const SlotSituation& s) {
    if (s.offWaiting) return Slot::Command;
    if (s.lastSlotWasCommand) return Slot::Measurements;
    if (!s.commandWaiting) return s.lastPollWasSettings ? Slot::Measurements : Slot::Settings;
    if (s.lastPollWasSettings) return Slot::Measurements;
    return s.settingsWanted ? Slot::Settings : Slot::Command;
}

}  // namespace pelmora
