#pragma once

// The drop-down list of a combo box as the window shows it: rows one pixel taller than the
// font, and as many rows as let the box and its open list stand 160 pixels tall.

class QComboBox;

namespace pelmora {

inline constexpr int kOpenListHeight = 160;

void UseCompactList(QComboBox* box);

}  // namespace pelmora
