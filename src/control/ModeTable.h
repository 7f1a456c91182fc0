#pragma once

// Everything the console knows of a regulation mode, one row per mode: its code, caption,
// step unit, fine steps and register (the set-value row of the register map), the radio
// that selects it and the frame that radio sends.

#include <array>

#include "control/ConsoleControls.h"
#include "protocol/Frames.h"
#include "protocol/RegisterMap.h"

class QPushButton;
class QRadioButton;

namespace pelmora {

struct ConsoleMode {
    const SetValueRow& setValue;
    QRadioButton* ConsoleControls::*radio;
    bool ModeRadios::*checked;  // the radio's mark as the frame builder reads it
    const CommandFrame& frame;
};

// In the order the radios are tested and written: CC, CV, CW, CR.
inline constexpr std::array<ConsoleMode, 4> kModes{{
    {SetValueRowOf(RegulationMode::CC), &ConsoleControls::CC, &ModeRadios::cc, FrameModeCC},
    {SetValueRowOf(RegulationMode::CV), &ConsoleControls::CV, &ModeRadios::cv, FrameModeCV},
    {SetValueRowOf(RegulationMode::CW), &ConsoleControls::CW, &ModeRadios::cw, FrameModeCW},
    {SetValueRowOf(RegulationMode::CR), &ConsoleControls::CR, &ModeRadios::cr, FrameModeCR},
}};

inline QRadioButton* RadioOf(const ConsoleControls& controls, const ConsoleMode& mode) {
    return controls.*mode.radio;
}

ModeRadios CheckedRadios(const ConsoleControls& controls);
// Clears all four marks, which an exclusive group does not allow by itself.
void ClearModeRadios(const ConsoleControls& controls);
// Checks the radios marked in radios (at most one) and clears the others.
void ShowModeRadios(const ConsoleControls& controls, const ModeRadios& radios);

// The fine-step buttons in the order their enabled state is written: 按钮15 "-0.1",
// 按钮8 "+0.1", 按钮14 "-0.01", 按钮9 "+0.01".
std::array<QPushButton*, 4> FineStepButtons(const ConsoleControls& controls);

}  // namespace pelmora
