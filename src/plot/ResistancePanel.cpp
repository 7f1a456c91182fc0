/*
 * Draws a chart of resistance points in passes over one list. The first pass finds the range the
 * values and their uncertainties cover, from which the two axes come; grid, labels, frame and
 * titles follow, then the trend line, and the markers last, on top of it. Two small functions, x
 * and y, turn values into painter coordinates for all of these, so grid and data cannot drift
 * apart.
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

// A point must hold either ohms or belowOhms: the bound is read whenever ohms is empty. Points are
// joined in the order given, so the caller sorts them.
void DrawResistancePanel(QPainter& p, const QRectF& area,
                         const std::vector<ResistancePoint>& points, bool byCharge) {
    double low = 0, high = 0, most = 0;
    bool first = true;
    for (const ResistancePoint& r : points) {
        // In milliohms: 0.050 ohm with an uncertainty of 0.002 covers 48 to 52; a point below
        // resolution covers 0 up to its bound.
        const double top = 1000 * (r.ohms ? *r.ohms + r.uncertaintyOhms : *r.belowOhms);
        const double bottom = r.ohms ? 1000 * (*r.ohms - r.uncertaintyOhms) : 0;
        // The first point sets both ends; compared with the starting 0 instead, low could never
        // rise above 0.
        low = first ? bottom : std::min(low, bottom);
        high = first ? top : std::max(high, top);
        most = std::max(most, r.at);
        first = false;
    }
    // A tenth of the span, but at least 1 milliohm: values from 48 to 52 ask for an axis from 47
    // to 53. A single exact value still gets a span.
    const double pad = std::max((high - low) * 0.1, 1.0);
    const PlotAxis milliohms = NiceAxis(std::max(0.0, low - pad), high + pad, 4);
    const PlotAxis across = byCharge ? NiceAxis(0, most, 10) : PlotAxis{0, 100, 10};
    // 100 % at the left; the charge drawn from 0 at the left.
    const auto x = [&](double at) {
        // A state of charge of 80 gives f = 0.8 and lies a fifth of the width in from the left.
        const double f = across.Fraction(at);
        return byCharge ? area.left() + f * area.width() : area.right() - f * area.width();
    };
    // Painter coordinates grow downwards, so a higher value is taken off the bottom edge.
    const auto y = [&](double value) { return area.bottom() - milliohms.Fraction(value) * area.height(); };

    p.setFont(QFont("DejaVu Sans", 9));
    const QFontMetricsF metrics(p.font());
    for (double t : across.Ticks()) {
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
        p.setPen(Qt::black);
        const QString text = QString::number(t, 'f', byCharge ? TickDecimals(across) : 0);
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
               byCharge ? "charge drawn (Ah); state of charge unknown without the capacity"
                        : "state of charge (%)");
    p.drawText(QRectF(area.left(), area.top() - 24, area.width(), 20), Qt::AlignCenter,
               QString::fromUtf8("internal resistance, two-current method, ± its uncertainty; "
                                 "▽ below resolution"));
    p.save();
    // The 22 counts from the painter's origin, not from the panel's left edge. After the turn the
    // text's width runs up the panel, hence area.height() as the width of its rectangle.
    p.translate(22, area.center().y());
    p.rotate(-90);
    p.setPen(kOhmColour);
    p.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter,
               QString::fromUtf8("resistance (mΩ)"));
    p.restore();

    // The margin of 6 lets a marker on the frame, such as one at 100 %, show whole.
    p.setClipRect(area.adjusted(-6, -6, 6, 6));
    QPainterPath path;
    for (const ResistancePoint& r : points) {
        // The line runs straight from the measured point before a skipped one to the measured
        // point after it.
        if (!r.ohms) continue;
        const QPointF point(x(r.at), y(*r.ohms * 1000));
        if (path.elementCount() == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    // The brush is still off from the frame; with one set, drawPath would fill the shape under the
    // trend.
    p.setPen(QPen(kOhmColour, 1.5));
    p.drawPath(path);
    for (const ResistancePoint& r : points) {
        const double px = x(r.at);
        if (r.ohms) {
            const double up = y((*r.ohms + r.uncertaintyOhms) * 1000);
            const double down = y((*r.ohms - r.uncertaintyOhms) * 1000);
            p.setPen(QPen(kOhmColour, 1.2));
            p.drawLine(QPointF(px, up), QPointF(px, down));
            p.drawLine(QPointF(px - 4, up), QPointF(px + 4, up));
            p.drawLine(QPointF(px - 4, down), QPointF(px + 4, down));
            p.setBrush(kOhmColour);
            p.drawEllipse(QPointF(px, y(*r.ohms * 1000)), 4, 4);
            // Off again, so that a triangle later in the list stays open.
            p.setBrush(Qt::NoBrush);
        } else {
            const double py = y(*r.belowOhms * 1000);
            const QPointF triangle[] = {{px - 5, py - 4}, {px + 5, py - 4}, {px, py + 5}};
            p.setPen(QPen(kOhmColour, 1.5));
            p.drawPolygon(triangle, 3);
        }
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
}

}  // namespace pelmora::ctl
