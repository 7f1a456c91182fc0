/*
 * Works on the mode radios by walking kModes, so the table's rows decide which radio goes with
 * which mark. ShowModeRadios builds on ClearModeRadios, and both leave the exclusivity settings as
 * they were.
 */
#include "control/ModeTable.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace pelmora {

ModeRadios CheckedRadios(const ConsoleControls& controls) {
    ModeRadios radios;
    for (const ConsoleMode& mode : kModes) radios.*mode.checked = RadioOf(controls, mode)->isChecked();
    return radios;
}

void ClearModeRadios(const ConsoleControls& controls) {
    for (const ConsoleMode& mode : kModes) {
        QRadioButton* radio = RadioOf(controls, mode);
        QButtonGroup* group = radio->group();
        const bool groupExclusive = group && group->exclusive();
        const bool autoExclusive = radio->autoExclusive();
        if (groupExclusive) group->setExclusive(false);
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(autoExclusive);
        if (groupExclusive) group->setExclusive(true);
    }
}

void ShowModeRadios(const ConsoleControls& controls, const ModeRadios& radios) {
    // Clearing first is what makes an empty set of marks work: with none set, the loop below
    // checks nothing and no radio stays checked.
    ClearModeRadios(controls);
    for (const ConsoleMode& mode : kModes) {
        if (radios.*mode.checked) RadioOf(controls, mode)->setChecked(true);
    }
}

std::array<QPushButton*, 4> FineStepButtons(const ConsoleControls& controls) {
    // ShowSetValueRow pairs these by index with a row's fineSteps, so reordering them would enable
    // the wrong buttons.
    return {controls.按钮15, controls.按钮8, controls.按钮14, controls.按钮9};
}

}  // namespace pelmora
