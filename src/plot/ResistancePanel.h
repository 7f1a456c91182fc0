#pragma once

// The internal resistance against the state of charge, as a panel of its own below a plot:
// the state of charge falls from left to right, as it does over a discharge (or, with the
// capacity unknown, the charge drawn grows). Each value with its uncertainty as a bar; one
// below resolution is an open triangle at its bound, pointing down, and no part of the trend.

#include <QPainter>
#include <QRectF>
#include <vector>

#include "plot/DischargePlot.h"

namespace pelmora::ctl {

void DrawResistancePanel(QPainter& p, const QRectF& area,
                         const std::vector<ResistancePoint>& points, bool byCharge);

}  // namespace pelmora::ctl
