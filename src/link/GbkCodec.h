#pragma once

// The one boundary between the widgets' Unicode and the console's GBK texts.

#include <QString>

#include "text/GbkText.h"

namespace pelmora {

GbkText ToGbk(const QString& text);
QString FromGbk(const GbkText& text);

}  // namespace pelmora
