/*
 * Maps a regulation mode to its radio button, and reads or clears the four marks together. The
 * widgets themselves hold the state; nothing is cached here.
 */
#include "control/ModeRadios.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace pelmora {

QRadioButton* RadioOf(const ConsoleControls& controls, RegulationMode mode) {
    switch (mode) {
        case RegulationMode::CC:
            return controls.CC;
        case RegulationMode::CV:
            return controls.CV;
        case RegulationMode::CW:
            return controls.CW;
        case RegulationMode::CR:
            return controls.CR;
    }
    // Reached only by a value outside the four modes, so a caller that casts a raw number must
    // expect null.
    return nullptr;
}

ModeRadios CheckedRadios(const ConsoleControls& controls) {
    return {controls.CC->isChecked(), controls.CV->isChecked(), controls.CW->isChecked(),
            controls.CR->isChecked()};
}

void ClearModeRadios(const ConsoleControls& controls) {
    for (QRadioButton* radio : {controls.CC, controls.CV, controls.CW, controls.CR}) {
        QButtonGroup* group = radio->group();
        const bool groupExclusive = group && group->exclusive();
        const bool autoExclusive = radio->autoExclusive();
        // An exclusive group, or autoExclusive, refuses to uncheck its checked button. Both are
        // lifted for the one call and then put back as found, so a radio that was not exclusive
        // does not become so.
        if (groupExclusive) group->setExclusive(false);
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(autoExclusive);
        if (groupExclusive) group->setExclusive(true);
    }
}

}  // namespace pelmora
