#pragma once

// A window's place fitted to the screen it opens on: no larger than the screen's free area
// (yet not below the least size the window can take) and moved inside it, so that none of it
// lies where it cannot be reached. Pure.

#include <QRect>
#include <QSize>

namespace pelmora {

[[nodiscard]] QRect FitToScreen(const QRect& wanted, const QRect& available, const QSize& least);

}  // namespace pelmora
