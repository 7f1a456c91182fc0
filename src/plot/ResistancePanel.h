#pragma once

// The internal resistance against the state of charge, as a panel of its own below a plot:
// the state of charge falls from left to right, as it does over a discharge.

#include <QPainter>
#include <QRectF>
#include <vector>

#include "plot/DischargePlot.h"

namespace pelmora::ctl {

void DrawResistancePanel(QPainter& p, const QRectF& area,
                         const std::vector<ResistancePoint>& points);

}  // namespace pelmora::ctl
