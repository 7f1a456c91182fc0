#pragma once

// The faces the window asks for, with installed faces of the same kind standing in for those
// the system lacks; pixel heights and weights are kept whichever face is used.

#include <QFont>
#include <QStringList>

namespace pelmora {

enum class WindowFace {
    Gui,         // the default face of the window's controls, Chinese-capable
    YaHei,       // "微软雅黑", a Chinese sans
    SimSun,      // "宋体", a Chinese serif
    ArialBlack,  // "Arial Black", a heavy Latin sans
};

// The first of the families that is installed, or an empty text when none is.
QString FirstInstalledFamily(const QStringList& families);

QFont WindowFont(WindowFace face, int pixelHeight, QFont::Weight weight);

}  // namespace pelmora
