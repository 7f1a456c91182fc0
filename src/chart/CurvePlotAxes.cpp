// The axes of the plot: the time axis on round times, a value axis per unit, which of them
// are shown and on which side, and the operator's ranges.
#include <QCategoryAxis>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <utility>

#include "chart/AxisChoice.h"
#include "chart/CurvePlot.h"
#include "chart/QuantityText.h"
#include "chart/TimeTicks.h"

namespace pelmora {
namespace {

// An axis keeps its scale while what it shows fits and fills a fair part of it: a new scale
// lays out every label again, which costs far more than a line.
constexpr double kMostSlack = 4.0;

// Before the first layout the plot has no area: a guess near the window's first size.
constexpr QSizeF kFirstPlotGuess{760, 420};

// Beside the widest label: the tick, the gaps, and the title turned on its side.
constexpr double kAxisFurniture = 30;
// Between two axes on one side.
constexpr double kStackedAxisGap = 16;

const QColor kSharedAxisColour(0x40, 0x40, 0x40);

// The names of the quantities shown against the axis, or of all of them when none is.
QString AxisTitle(std::size_t axis, const std::array<bool, kQuantities.size()>& shown) {
    bool anyShown = false;
    for (std::size_t q = 0; q < kQuantities.size(); ++q) anyShown = anyShown || (AxisOf(q) == axis && shown[q]);
    QString names;
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        if (AxisOf(q) != axis || (anyShown && !shown[q])) continue;
        if (!names.isEmpty()) names += QLatin1Char('/');
        names += NameOf(q);
    }
    return names + QStringLiteral(" (") + UnitOf(axis) + QStringLiteral(")");
}

// Each paint asks every line of every axis for its bounds, and a line of a pen with a width
// works them out by stroking its outline; a hairline, drawn a pixel wide alike, has them at once.
void DrawInHairlines(QAbstractAxis& axis) {
    for (auto [get, set] : {std::pair{&QAbstractAxis::linePen, &QAbstractAxis::setLinePen},
                            std::pair{&QAbstractAxis::gridLinePen, &QAbstractAxis::setGridLinePen}}) {
        QPen pen = (axis.*get)();
        pen.setWidth(0);
        (axis.*set)(pen);
    }
}

bool SharesItsAxis(std::size_t axis) {
    for (std::size_t q = axis + 1; q < kQuantities.size(); ++q) {
        if (AxisOf(q) == axis) return true;
    }
    return false;
}

}  // namespace

void CurvePlot::createAxes() {
    timeAxis_ = new QCategoryAxis(this);
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    addAxis(timeAxis_, Qt::AlignBottom);
    DrawInHairlines(*timeAxis_);
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        if (AxisOf(q) != q) {
            valueAxes_[q] = valueAxes_[AxisOf(q)];
            continue;
        }
        auto* axis = new QValueAxis(this);
        axis->setTitleText(AxisTitle(q, shown_));
        const QColor colour = SharesItsAxis(q) ? kSharedAxisColour : ColourOf(q);
        axis->setLinePenColor(colour);
        axis->setLabelsColor(colour);
        axis->setTitleBrush(colour);
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        axis->setMinorTickCount(0);
        axis->setVisible(false);
        addAxis(axis, Qt::AlignLeft);
        DrawInHairlines(*axis);
        valueAxes_[q] = axis;
        widths_[q] = widthNeeded(q);
    }
    connect(this, &QGraphicsWidget::geometryChanged, this, [this] { chooseAxes(); });
}

void CurvePlot::scaleTimeAxis(TimeRange range) {
    drawnTimeAxis_ = range;
    timeScaledWidth_ = plotArea().width();
    const double width = timeScaledWidth_ > 1 ? timeScaledWidth_ : kFirstPlotGuess.width();
    const QFontMetricsF metrics(timeAxis_->labelsFont());
    const std::int64_t offsetMs =
        static_cast<std::int64_t>(QDateTime::fromMSecsSinceEpoch(range.fromMs).offsetFromUtc()) * 1000;
    std::vector<TimeTick> ticks;
    for (int most = TimeTicksThatFit(width, metrics.horizontalAdvance(QStringLiteral("00:00:00")));
         most >= 2; --most) {
        ticks = TimeTicksFor(range.fromMs, range.toMs, offsetMs, most);
        double widest = 0;
        for (const TimeTick& t : ticks) {
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(t.label)));
        }
        if (static_cast<double>(ticks.size()) * widest * 1.25 <= width) break;
    }
    for (const QString& label : timeAxis_->categoriesLabels()) timeAxis_->remove(label);
    timeAxis_->setRange(static_cast<qreal>(range.fromMs), static_cast<qreal>(range.toMs));
    timeAxis_->setStartValue(static_cast<qreal>(range.fromMs) - 1);
    for (const TimeTick& t : ticks) {
        timeAxis_->append(QString::fromStdString(t.label), static_cast<qreal>(t.timeMs));
    }
}

int CurvePlot::decimalsOf(std::size_t axis) const {
    int decimals = 0;
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        if (AxisOf(q) == axis) {
            decimals = std::max(decimals, kMeasurementReadouts[kQuantities[q].readout].decimals);
        }
    }
    return decimals;
}

int CurvePlot::valueTicksThatFit(std::size_t axis) const {
    const double height = plotArea().height() > 1 ? plotArea().height() : kFirstPlotGuess.height();
    return TicksThatFit(height, QFontMetricsF(valueAxes_[axis]->labelsFont()).height());
}

void CurvePlot::scaleValueAxis(std::size_t axis, std::optional<ValueRange> data) {
    const int ticks = valueTicksThatFit(axis);
    const int decimals = decimalsOf(axis);
    if (handRanges_[axis]) {
        applyScale(axis, FixedScale(handRanges_[axis]->low, handRanges_[axis]->high, decimals, ticks));
        scaledTicks_[axis] = ticks;
        return;
    }
    const ValueRange wanted = data.value_or(ValueRange{0, 0});
    const ValueScale fresh = AutoScale(wanted.low, wanted.high, decimals, ticks);
    const QValueAxis& shown = *valueAxes_[axis];
    const bool stillFits = scaledTicks_[axis] == ticks && wanted.low >= shown.min() &&
                           wanted.high <= shown.max() &&
                           shown.max() - shown.min() <= kMostSlack * (fresh.high - fresh.low);
    if (stillFits) return;
    applyScale(axis, fresh);
    scaledTicks_[axis] = ticks;
}

void CurvePlot::applyScale(std::size_t axis, const ValueScale& scale) {
    QValueAxis* a = valueAxes_[axis];
    scales_[axis] = scale;
    a->setLabelFormat(QStringLiteral("%.") + QString::number(scale.step.decimals()) + QStringLiteral("f"));
    a->setTickInterval(scale.step.value());
    a->setRange(scale.low, scale.high);
    widths_[axis] = widthNeeded(axis);
}

double CurvePlot::widthNeeded(std::size_t axis) const {
    const QFontMetricsF labels(valueAxes_[axis]->labelsFont());
    double widest = 0;
    for (double tick : TicksOf(scales_[axis])) {
        widest = std::max(widest, labels.horizontalAdvance(
                                      QString::fromStdString(TickLabel(tick, scales_[axis].step))));
    }
    return widest + QFontMetricsF(valueAxes_[axis]->titleFont()).height() + kAxisFurniture;
}

void CurvePlot::chooseAxes() {
    const std::vector<std::size_t> axes = AxesOf(order_);
    std::vector<double> widths;
    for (std::size_t a : axes) {
        widths.push_back(widths_[a] + (widths.size() >= 2 ? kStackedAxisGap : 0));
    }
    const double room = size().width() - kLeastPlot.width() - margins().left() - margins().right();
    for (std::size_t a : axes) {
        if (SharesItsAxis(a)) valueAxes_[a]->setTitleText(AxisTitle(a, shown_));
    }
    const std::vector<std::size_t> shown = AxesThatFit(axes, widths, room);
    if (shown == axesShown_) return;
    axesShown_ = shown;
    for (std::size_t a = 0; a < kQuantities.size(); ++a) {
        if (AxisOf(a) != a) continue;
        const auto at = std::find(shown.begin(), shown.end(), a);
        valueAxes_[a]->setVisible(at != shown.end());
        // One set of horizontal grid lines, from the first axis shown.
        valueAxes_[a]->setGridLineVisible(at == shown.begin());
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        placeAxis(shown[i], i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    showDrawable();
}

// An axis changes sides only by leaving the chart and coming back, its lines with it; they
// keep the time axis, which never left.
void CurvePlot::placeAxis(std::size_t axis, Qt::Alignment side) {
    QValueAxis* a = valueAxes_[axis];
    if (a->alignment() == side) return;
    removeAxis(a);
    addAxis(a, side);
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        if (AxisOf(q) != axis) continue;
        for (QLineSeries* line : lines_[q]) line->attachAxis(a);
    }
}

bool CurvePlot::HasAxis(std::size_t q) const {
    return std::find(axesShown_.begin(), axesShown_.end(), AxisOf(q)) != axesShown_.end();
}

std::optional<std::size_t> CurvePlot::AxisAt(QPointF chartPos) const {
    const QRectF area = plotArea();
    if (chartPos.y() < area.top() || chartPos.y() > area.bottom()) return std::nullopt;
    const bool left = chartPos.x() < area.left();
    if (!left && chartPos.x() <= area.right()) return std::nullopt;
    // Axes on one side stand side by side outwards from the plot, in the order shown, and
    // share the side's width as their needs do.
    std::vector<std::size_t> side;
    double needed = 0;
    for (std::size_t a : axesShown_) {
        if ((valueAxes_[a]->alignment() == Qt::AlignLeft) != left) continue;
        side.push_back(a);
        needed += widths_[a];
    }
    const double width = left ? area.left() - margins().left() : size().width() - margins().right() - area.right();
    const double out = left ? area.left() - chartPos.x() : chartPos.x() - area.right();
    double edge = 0;
    for (std::size_t a : side) {
        edge += needed > 0 ? width * widths_[a] / needed : width;
        if (out <= edge) return a;
    }
    return std::nullopt;
}

double CurvePlot::ValueAt(std::size_t axis, qreal y) const {
    const QRectF area = plotArea();
    const ValueRange r = RangeOf(axis);
    if (area.height() <= 0) return r.low;
    return r.low + (area.bottom() - y) / area.height() * (r.high - r.low);
}

ValueRange CurvePlot::RangeOf(std::size_t axis) const {
    return {valueAxes_[AxisOf(axis)]->min(), valueAxes_[AxisOf(axis)]->max()};
}

void CurvePlot::SetHandRange(std::size_t axis, std::optional<ValueRange> range) {
    axis = AxisOf(axis);
    handRanges_[axis] = range;
    scaledTicks_[axis] = 0;  // scales again at once
    scaleValueAxis(axis, dataSpans_[axis]);
}

}  // namespace pelmora
