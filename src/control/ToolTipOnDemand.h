#pragma once

// A tooltip whose words are made at the moment it is asked for, and made again every second
// while it stays open, so that it tells how things stand now; closed, it costs nothing.

#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace pelmora {

// The text is also left as the target's toolTip(). owner ends it: once owner is gone the
// target's tooltip is no longer made.
void ShowToolTipOnDemand(QWidget* target, QObject* owner, std::function<QString()> text);

}  // namespace pelmora
