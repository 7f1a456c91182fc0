/*
 * Draws the resistance panel into the given rectangle, in the painter's current coordinates: a
 * fixed axis of 0 to 100 %, a milliohm axis fitted to the points, then grid, titles, and the
 * points as dots joined by a line. The local functions x and y place both ticks and data, so the
 * two always agree. The painter is handed back without clipping or brush, but with font and pen
 * changed.
 */
#include "plot/ResistancePanel.h"

#include <QPainterPath>
#include <algorithm>

#include "plot/PlotAxis.h"

namespace pelmora::ctl {

namespace {

const QColor kOhmColour(44, 160, 44);
const QColor kGridColour(225, 225, 225);

}  // namespace

void DrawResistancePanel(QPainter& p, const QRectF& area,
                         const std::vector<ResistancePoint>& points) {
    // Needs at least one point, as front() of an empty vector is undefined; Draw calls this only
    // when there are some.
    double low = points.front().ohms * 1000, high = low;
    for (const ResistancePoint& r : points) {
        low = std::min(low, r.ohms * 1000);
        high = std::max(high, r.ohms * 1000);
    }
    // A margin of 15 %, at least 1 mΩ, and never below zero at the lower end. Points from 20 to 30
    // mΩ give 18.5 to 31.5, which NiceAxis widens to 15 to 35 in steps of 5.
    const double pad = std::max((high - low) * 0.15, 1.0);
    const PlotAxis milliohms = NiceAxis(std::max(0.0, low - pad), high + pad, 4);
    const PlotAxis soc{0, 100, 10};
    // 100 % at the left.
    const auto x = [&](double percent) { return area.right() - soc.Fraction(percent) * area.width(); };
    const auto y = [&](double value) { return area.bottom() - milliohms.Fraction(value) * area.height(); };

    p.setFont(QFont("DejaVu Sans", 9));
    const QFontMetricsF metrics(p.font());
    for (double t : soc.Ticks()) {
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
        p.setPen(Qt::black);
        const QString text = QString::number(t, 'f', 0);
        p.drawText(QPointF(x(t) - metrics.horizontalAdvance(text) / 2, area.bottom() + 16), text);
    }
    for (double v : milliohms.Ticks()) {
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
        p.setPen(kOhmColour);
        const QString text = QString::number(v, 'f', TickDecimals(milliohms));
        p.drawText(QPointF(area.left() - 8 - metrics.horizontalAdvance(text), y(v) + 4), text);
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);

    p.setFont(QFont("DejaVu Sans", 10));
    p.drawText(QRectF(area.left(), area.bottom() + 24, area.width(), 20), Qt::AlignCenter,
               "state of charge (%)");
    p.drawText(QRectF(area.left(), area.top() - 24, area.width(), 20), Qt::AlignCenter,
               "internal resistance, two-current method");
    p.save();
    // 22 is counted from the edge of the page, not of the area, which lines this title up with the
    // voltage title of the plot above.
    p.translate(22, area.center().y());
    p.rotate(-90);
    p.setPen(kOhmColour);
    p.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter,
               QString::fromUtf8("resistance (mΩ)"));
    p.restore();

    // Six units of margin let a dot of radius 4 show whole when its centre is on the frame.
    p.setClipRect(area.adjusted(-6, -6, 6, 6));
    QPainterPath path(QPointF(x(points.front().stateOfChargePercent), y(points.front().ohms * 1000)));
    for (const ResistancePoint& r : points) path.lineTo(x(r.stateOfChargePercent), y(r.ohms * 1000));
    p.setPen(QPen(kOhmColour, 1.5));
    p.drawPath(path);
    p.setBrush(kOhmColour);
    // Dots come after the line so that they cover its joints.
    for (const ResistancePoint& r : points) {
        p.drawEllipse(QPointF(x(r.stateOfChargePercent), y(r.ohms * 1000)), 4, 4);
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
}

}  // namespace pelmora::ctl
