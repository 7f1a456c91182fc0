#pragma once

// What a slot of the line carries while commands wait. A queue of commands must not hide what
// the load does: the measurements are asked for in the slot right after every command and
// never two slots apart, so a reading is at most two slots old (1.2 s) when the next arrives,
// and the settings are asked for between two measurement polls, once per command, when their
// reading is getting old. An off waits for nothing.

namespace pelmora {

enum class Slot { Command, Settings, Measurements };

struct SlotSituation {
    bool offWaiting = false;
    bool commandWaiting = false;
    bool lastSlotWasCommand = false;
    bool lastPollWasSettings = false;
    // The settings' reading is due (or there is none), and they have not been asked for since
    // the last command: asked once per command, so a load that does not answer never holds
    // commands back.
    bool settingsWanted = false;
};

[[nodiscard]] Slot ChooseSlot(const SlotSituation& s);

}  // namespace pelmora
