/*
 * Turns the samples of one discharge into a picture and returns it as the bytes of a file. Draw
 * first derives one set of axes from the samples and the cutoff; ticks, cutoff line, step
 * boundaries and both curves are then placed through X and Y with those same axes, which is what
 * keeps them lined up. The painter carries state from one helper to the next (pen, font, clip), so
 * the order of the calls in Draw matters. The resistance panel, when a program has one, goes into
 * extra height below the plot and leaves the layout above unchanged.
 */
#include "plot/DischargePlot.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "plot/PaintedFile.h"
#include "plot/PlotAxis.h"
#include "plot/ResistancePanel.h"

namespace pelmora::ctl {

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 600;
// A second panel below, for the internal resistance.
constexpr int kPanelHeight = 300;
// Starts at y 640, below the 600 of the plain picture, so it is visible only when HeightFor adds
// the panel's height.
const QRectF kPanelArea(80, 640, 840, 200);
const QRectF kArea(80, 90, 840, 440);  // the plot inside its axes
const QColor kVoltColour(31, 100, 180);
const QColor kAmpColour(214, 39, 40);
const QColor kGridColour(225, 225, 225);
const QColor kBoundaryColour(120, 120, 120);

struct TimeUnit {
    double seconds;
    const char* name;
};

// Long spans get the larger unit only from two of it upwards, so the axis keeps enough distinct
// ticks: 5400 s is shown as 90 min, 7200 s as 2 h.
TimeUnit TimeUnitFor(double span) {
    if (span >= 2 * 3600) return {3600, "h"};
    if (span >= 120) return {60, "min"};
    return {1, "s"};
}

struct Axes {
    PlotAxis time;
    TimeUnit unit;
    PlotAxis volts;
    PlotAxis amps;
};

Axes AxesFor(const DischargePlotData& data) {
    // Both voltage bounds start at the cutoff, so the cutoff line lies within the axis even when
    // no sample came near it, or there are no samples.
    double span = 0, vLow = data.cutoffVolts, vHigh = data.cutoffVolts, aHigh = 0;
    for (const PlotPoint& p : data.points) {
        span = std::max(span, p.seconds);
        vLow = std::min(vLow, p.volts);
        vHigh = std::max(vHigh, p.volts);
        aHigh = std::max(aHigh, p.amps);
    }
    const TimeUnit unit = TimeUnitFor(span);
    // Room above and below, so that neither curve nor the cutoff runs along the frame.
    const double vPad = std::max((vHigh - vLow) * 0.08, 0.1);
    // The time axis is in display units, not seconds, and covers at least one unit; the current
    // axis falls back to 0 to 1 A. That keeps both ranges above zero width without samples. With a
    // cutoff of 10.5 V and a highest sample of 12.8 V the padding is 0.184 V, so the voltage axis
    // is asked for 10.316 to 12.984.
    return {NiceAxis(0, std::max(span / unit.seconds, 1.0), 8), unit,
            NiceAxis(vLow - vPad, vHigh + vPad, 6), NiceAxis(0, aHigh > 0 ? aHigh * 1.1 : 1.0, 6)};
}

// Takes seconds and converts to the axis unit itself. A value already in that unit, such as a
// tick, has to be multiplied back first.
double X(const Axes& axes, double seconds) {
    return kArea.left() + axes.time.Fraction(seconds / axes.unit.seconds) * kArea.width();
}

// Pixels count downwards, hence the subtraction from the bottom edge. The axis is a parameter
// because volts and amps share the height but not the scale.
double Y(const PlotAxis& axis, double value) {
    return kArea.bottom() - axis.Fraction(value) * kArea.height();
}

void DrawGridAndTicks(QPainter& p, const Axes& axes) {
    p.setFont(QFont("DejaVu Sans", 9));
    const QFontMetricsF metrics(p.font());
    for (double t : axes.time.Ticks()) {
        const double x = X(axes, t * axes.unit.seconds);
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(x, kArea.top()), QPointF(x, kArea.bottom()));
        p.setPen(Qt::black);
        const QString text = QString::number(t, 'f', TickDecimals(axes.time));
        p.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2, kArea.bottom() + 16), text);
    }
    for (double v : axes.volts.Ticks()) {
        const double y = Y(axes.volts, v);
        p.setPen(QPen(kGridColour, 1));
        p.drawLine(QPointF(kArea.left(), y), QPointF(kArea.right(), y));
        p.setPen(kVoltColour);
        const QString text = QString::number(v, 'f', TickDecimals(axes.volts));
        p.drawText(QPointF(kArea.left() - 8 - metrics.horizontalAdvance(text), y + 4), text);
    }
    // The current ticks get labels but no grid lines: their heights need not match those of the
    // voltage ticks, and two grids would be hard to read.
    p.setPen(kAmpColour);
    for (double a : axes.amps.Ticks()) {
        p.drawText(QPointF(kArea.right() + 8, Y(axes.amps, a) + 4),
                   QString::number(a, 'f', TickDecimals(axes.amps)));
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(kArea);
}

void DrawAxisTitles(QPainter& p, const Axes& axes) {
    p.setFont(QFont("DejaVu Sans", 10));
    p.setPen(Qt::black);
    p.drawText(QRectF(kArea.left(), kArea.bottom() + 24, kArea.width(), 20), Qt::AlignCenter,
               QString("time (%1)").arg(axes.unit.name));
    // Rotating about the translated origin makes the text run along the height of the plot, so the
    // rectangle is as wide as the plot is high. The save and restore keep the turned coordinates
    // from reaching whatever is drawn next.
    const auto vertical = [&](double x, double angle, const QColor& colour, const QString& text) {
        p.save();
        p.translate(x, kArea.center().y());
        p.rotate(angle);
        p.setPen(colour);
        p.drawText(QRectF(-kArea.height() / 2, -10, kArea.height(), 20), Qt::AlignCenter, text);
        p.restore();
    };
    vertical(22, -90, kVoltColour, "voltage (V)");
    vertical(kWidth - 22, 90, kAmpColour, "current (A)");
}

// The member pointer picks volts or amps from each point and must go with the matching axis.
void DrawCurve(QPainter& p, const Axes& axes, const std::vector<PlotPoint>& points,
               const PlotAxis& axis, double PlotPoint::*value, const QColor& colour) {
    if (points.empty()) return;
    QPainterPath path(QPointF(X(axes, points.front().seconds), Y(axis, points.front().*value)));
    for (const PlotPoint& point : points)
        path.lineTo(X(axes, point.seconds), Y(axis, point.*value));
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An open path would otherwise be filled as if closed, from its last point back to its first.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void DrawCutoff(QPainter& p, const Axes& axes, double cutoff) {
    const double y = Y(axes.volts, cutoff);
    p.setPen(QPen(kVoltColour, 1.5, Qt::DashLine));
    p.drawLine(QPointF(kArea.left(), y), QPointF(kArea.right(), y));
    p.setFont(QFont("DejaVu Sans", 9));
    QString volts = QString::number(cutoff, 'f', 2);
    // Drops one trailing zero at most: 10.50 becomes 10.5 and 3.00 becomes 3.0, while 2.75 stays.
    if (volts.endsWith('0')) volts.chop(1);
    const QString text = QString("cutoff %1 V").arg(volts);
    p.drawText(QPointF(kArea.right() - 6 - QFontMetricsF(p.font()).horizontalAdvance(text), y - 5),
               text);
}

// The boundaries do not widen the time axis, which comes from the samples alone; the caller's clip
// cuts what falls outside the plot.
void DrawBoundaries(QPainter& p, const Axes& axes, const std::vector<double>& boundaries) {
    p.setPen(QPen(kBoundaryColour, 1, Qt::DotLine));
    for (double seconds : boundaries) {
        const double x = X(axes, seconds);
        p.drawLine(QPointF(x, kArea.top()), QPointF(x, kArea.bottom()));
    }
}

// Gives 600 or 900. The picture size and the white background both use it, so that the background
// covers exactly the whole picture.
int HeightFor(const ProgramMarks& marks) {
    return marks.resistances.empty() ? kHeight : kHeight + kPanelHeight;
}

void DrawLegendAndTitle(QPainter& p, const DischargePlotData& data) {
    p.setFont(QFont("DejaVu Sans", 13, QFont::Bold));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 12, kWidth, 24), Qt::AlignCenter, QString::fromStdString(data.title));
    p.setFont(QFont("DejaVu Sans", 10));
    p.drawText(QRectF(0, 38, kWidth, 20), Qt::AlignCenter, QString::fromStdString(data.subtitle));
    const auto entry = [&](double x, const QColor& colour, const QString& text) {
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(x, 74), QPointF(x + 24, 74));
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 30, 78), text);
    };
    entry(kArea.right() - 220, kVoltColour, "voltage");
    entry(kArea.right() - 110, kAmpColour, "current");
    // Uses the black pen left by the last legend entry.
    if (data.points.empty()) {
        p.drawText(kArea, Qt::AlignCenter, "no samples");
    }
}

void Draw(QPainter& p, const DischargePlotData& data, const ProgramMarks& marks) {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, kWidth, HeightFor(marks)), Qt::white);
    const Axes axes = AxesFor(data);
    DrawGridAndTicks(p, axes);
    DrawAxisTitles(p, axes);
    DrawCutoff(p, axes, data.cutoffVolts);
    // One pixel wider than the frame on each side, half the curve's pen width, so a curve running
    // along the frame keeps its full thickness.
    p.setClipRect(kArea.adjusted(-1, -1, 1, 1));
    DrawBoundaries(p, axes, marks.boundaries);
    // Voltage is drawn after current and so stays on top where the two cross.
    DrawCurve(p, axes, data.points, axes.amps, &PlotPoint::amps, kAmpColour);
    DrawCurve(p, axes, data.points, axes.volts, &PlotPoint::volts, kVoltColour);
    // Title, legend and panel lie outside the plot area and would be cut away if the clip were
    // still on.
    p.setClipping(false);
    DrawLegendAndTitle(p, data);
    if (!marks.resistances.empty()) DrawResistancePanel(p, kPanelArea, marks.resistances, marks.resistancesByCharge);
}

}  // namespace

bool IsPlotFileName(const std::string& path) {
    // Only the text after the last dot counts: "run.1.SVG" is accepted, "run.svg.txt" and a name
    // without a dot are not.
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    return suffix == "svg" || suffix == "png";
}

std::optional<std::string> DischargePlotBytes(const std::string& path,
                                              const DischargePlotData& data,
                                              const ProgramMarks& marks) {
    return PictureBytes(path, {kWidth, HeightFor(marks)}, {data.title, data.subtitle},
                        [&](QPainter& p) { Draw(p, data, marks); });
}

}  // namespace pelmora::ctl
