/*
 * Draws several curves of voltage over a common x quantity into one picture and returns it as the
 * bytes of a file. Draw fits one pair of axes around the points of all curves, draws the grid,
 * then thins each curve to the width of the plot before stroking it, and ends with the legend
 * below. A curve's index picks its colour both in the plot and in the legend, so the two loops
 * must keep the same order and the same modulo.
 */
#include "plot/OverlayPlot.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <limits>

#include "plot/PaintedFile.h"
#include "plot/PlotAxis.h"

namespace pelmora::ctl {

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 640;
const QRectF kArea(80, 70, 860, 420);
const QColor kGridColour(225, 225, 225);
// Ten colours that stay apart on white and for most colour-blind eyes.
const QColor kColours[] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44},  {214, 39, 40},
                           {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {127, 127, 127},
                           {188, 189, 34},  {23, 190, 207}};

struct Axes {
    PlotAxis x;
    PlotAxis volts;
};

Axes AxesFor(const OverlayPlotData& data) {
    // The bounds start crossed over, so the first point replaces both. If they are still crossed
    // after the loops there was no point at all, and both axes fall back to 0 to 1.
    double xLow = std::numeric_limits<double>::max(), xHigh = std::numeric_limits<double>::lowest();
    double vLow = xLow, vHigh = xHigh;
    for (const OverlayCurve& curve : data.curves) {
        for (const OverlayPoint& p : curve.points) {
            xLow = std::min(xLow, p.x);
            xHigh = std::max(xHigh, p.x);
            vLow = std::min(vLow, p.volts);
            vHigh = std::max(vHigh, p.volts);
        }
    }
    if (xLow > xHigh) return {NiceAxis(0, 1, 8), NiceAxis(0, 1, 6)};
    return {NiceAxis(xLow, xHigh, 8), NiceAxis(vLow, vHigh, 6)};
}

QPointF At(const Axes& axes, const OverlayPoint& p) {
    return {kArea.left() + axes.x.Fraction(p.x) * kArea.width(),
            kArea.bottom() - axes.volts.Fraction(p.volts) * kArea.height()};
}

void DrawGrid(QPainter& p, const Axes& axes, const OverlayPlotData& data) {
    p.setFont(QFont("DejaVu Sans", 9));
    const QFontMetricsF metrics(p.font());
    for (double t : axes.x.Ticks()) {
        const double x = kArea.left() + axes.x.Fraction(t) * kArea.width();
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(x, kArea.top()), QPointF(x, kArea.bottom()));
        p.setPen(Qt::black);
        const QString text = QString::number(t, 'f', TickDecimals(axes.x));
        p.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2, kArea.bottom() + 16), text);
    }
    for (double v : axes.volts.Ticks()) {
        const double y = kArea.bottom() - axes.volts.Fraction(v) * kArea.height();
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(kArea.left(), y), QPointF(kArea.right(), y));
        p.setPen(Qt::black);
        const QString text = QString::number(v, 'f', TickDecimals(axes.volts));
        p.drawText(QPointF(kArea.left() - 8 - metrics.horizontalAdvance(text), y + 4), text);
    }
    // This black pen also serves the titles below.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(kArea);
    p.setFont(QFont("DejaVu Sans", 10));
    p.drawText(QRectF(kArea.left(), kArea.bottom() + 22, kArea.width(), 20), Qt::AlignCenter,
               QString::fromStdString(data.xTitle));
    // The y title is drawn in turned coordinates, which must be undone before the heading is
    // placed.
    p.save();
    p.translate(24, kArea.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-kArea.height() / 2, -10, kArea.height(), 20), Qt::AlignCenter,
               QString::fromStdString(data.yTitle));
    p.restore();
    p.setFont(QFont("DejaVu Sans", 13, QFont::Bold));
    p.drawText(QRectF(0, 20, kWidth, 30), Qt::AlignCenter, QString::fromStdString(data.title));
}

void DrawLegend(QPainter& p, const OverlayPlotData& data) {
    p.setFont(QFont("DejaVu Sans", 9));
    const double top = kArea.bottom() + 62;
    for (std::size_t i = 0; i < data.curves.size(); ++i) {
        // Entries fill two columns row by row: index 3 goes to the right column, x 510, in the
        // second row, y 568.
        const double x = kArea.left() + static_cast<double>(i % 2) * kArea.width() / 2;
        const double y = top + static_cast<double>(i / 2) * 16;
        // Colours repeat after ten curves, so the eleventh looks like the first.
        p.setPen(QPen(kColours[i % std::size(kColours)], 3));
        p.drawLine(QPointF(x, y - 4), QPointF(x + 24, y - 4));
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 32, y), QString::fromStdString(data.curves[i].label));
    }
}

void Draw(QPainter& p, const OverlayPlotData& data) {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
    const Axes axes = AxesFor(data);
    DrawGrid(p, axes, data);
    p.setClipRect(kArea.adjusted(-1, -1, 1, 1));
    for (std::size_t i = 0; i < data.curves.size(); ++i) {
        // The bounds are those of the axis, not of the curve, so that one column of the thinning
        // is one pixel of the plot.
        const auto points = ThinnedForWidth(data.curves[i].points, axes.x.low, axes.x.high,
                                            static_cast<int>(kArea.width()));
        // A curve without points has no front to start the path from; it still gets its legend
        // entry.
        if (points.empty()) continue;
        QPainterPath path(At(axes, points.front()));
        for (const OverlayPoint& point : points) path.lineTo(At(axes, point));
        p.setPen(QPen(kColours[i % std::size(kColours)], 1.6, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setClipping(false);
    DrawLegend(p, data);
}

}  // namespace

// Replaces each run of neighbouring points that fall into the same column by its lowest and
// highest, so a short dip or spike survives where plain skipping could lose it. With x in order,
// at most two points per column remain. Expects columns to be at least 1.
std::vector<OverlayPoint> ThinnedForWidth(const std::vector<OverlayPoint>& points, double low,
                                          double high, int columns) {
    // Up to two points per column there is nothing to gain: at 860 columns, 1720 points pass
    // unchanged. The second test also prevents a division by zero below.
    if (points.size() <= static_cast<std::size_t>(2 * columns) || high <= low) return points;
    std::vector<OverlayPoint> kept;
    const auto column = [&](double x) {
        // The clamp puts a point exactly at high into the last column instead of one past it. From
        // 0 to 10 with 5 columns, x 3.9 gives column 1, and x 10 gives 5, held to 4.
        return std::clamp(static_cast<int>((x - low) / (high - low) * columns), 0, columns - 1);
    };
    std::size_t first = 0;
    while (first < points.size()) {
        const int c = column(points[first].x);
        std::size_t lowest = first, highest = first, end = first;
        // The first point is always in its own column, so end moves on by at least one and the
        // outer loop finishes.
        while (end < points.size() && column(points[end].x) == c) {
            if (points[end].volts < points[lowest].volts) lowest = end;
            if (points[end].volts > points[highest].volts) highest = end;
            ++end;
        }
        // The two go out in their original order, so the line does not run backwards. Volts 3.7,
        // 3.9, 3.5, 3.6 in one column keep 3.9, then 3.5. A flat run keeps only its first point,
        // as the comparisons are strict.
        kept.push_back(points[std::min(lowest, highest)]);
        if (lowest != highest) kept.push_back(points[std::max(lowest, highest)]);
        first = end;
    }
    return kept;
}

std::optional<std::string> OverlayPlotBytes(const std::string& path, const OverlayPlotData& data) {
    return PictureBytes(path, {kWidth, kHeight}, {data.title, data.xTitle},
                        [&](QPainter& p) { Draw(p, data); });
}

}  // namespace pelmora::ctl
