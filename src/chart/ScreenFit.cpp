#include "chart/ScreenFit.h"

#include <algorithm>

namespace pelmora {

QRect FitToScreen(const QRect& wanted, const QRect& available, const QSize& least) {
    const QSize size(std::max(least.width(), std::min(wanted.width(), available.width())),
                     std::max(least.height(), std::min(wanted.height(), available.height())));
    // Too large even so: the top left corner, where the title bar and the controls begin, stays.
    const int x = std::max(available.left(), std::min(wanted.left(), available.right() + 1 - size.width()));
    const int y = std::max(available.top(), std::min(wanted.top(), available.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

}  // namespace pelmora
