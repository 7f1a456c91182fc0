#pragma once

// A control that changes a device setting takes the mouse wheel only once it has the
// keyboard focus (a click or Tab first): scrolling past it by accident changes nothing.

class QComboBox;

namespace pelmora {

void TakeWheelOnlyWithFocus(QComboBox* box);

}  // namespace pelmora
