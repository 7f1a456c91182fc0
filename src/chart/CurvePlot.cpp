#include "chart/CurvePlot.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/QuantityText.h"

namespace pelmora {
namespace {

constexpr std::array<QRgb, kQuantities.size()> kColours{
    0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd, 0xff7f0e, 0x8c564b, 0xe377c2, 0x17becf, 0x7f7f7f,
};

QString TimeFormatFor(std::int64_t widthMs) {
    constexpr std::int64_t kHour = 3'600'000;
    if (widthMs <= 2 * kHour) return QStringLiteral("HH:mm:ss");
    if (widthMs <= 48 * kHour) return QStringLiteral("HH:mm");
    return QStringLiteral("MM-dd HH:mm");
}

struct ValueSpan {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void take(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return low > high; }
};

// Readings are never negative: the axis starts at zero or above.
ValueSpan PaddedRange(ValueSpan span, int decimals) {
    if (span.empty()) return {0.0, 1.0};
    const double step = std::pow(10.0, -decimals);
    const double pad =
        span.high > span.low ? (span.high - span.low) * 0.05 : std::max(span.high * 0.05, step);
    return {std::max(0.0, span.low - pad), span.high + pad};
}

// An axis keeps its scale while what it shows fits and fills a fair part of it: a new scale
// lays out every label again, which costs far more than a line.
bool StillFits(const QValueAxis& axis, ValueSpan wanted) {
    constexpr double kMostSlack = 4.0;
    const double width = axis.max() - axis.min();
    return wanted.low >= axis.min() && wanted.high <= axis.max() &&
           width <= kMostSlack * (wanted.high - wanted.low);
}

// A line is drawn in pieces, each its own series, so that a new reading redraws only the
// last piece: neighbouring pieces share their end points.
constexpr qsizetype kPiecePoints = 64;

}  // namespace

CurvePlot::CurvePlot() {
    legend()->hide();
    setMargins({4, 4, 4, 4});
    mark_ = new QGraphicsLineItem(this);
    mark_->setPen(QPen(QColor(0, 0, 0, 110), 1, Qt::DashLine));
    mark_->setZValue(1000);
    mark_->hide();
    createAxes();
    connect(this, &QChart::plotAreaChanged, this, [this] { placeMark(); });
}

QColor CurvePlot::ColourOf(std::size_t q) {
    return QColor::fromRgb(kColours[q]);
}

void CurvePlot::createAxes() {
    timeAxis_ = new QDateTimeAxis(this);
    timeAxis_->setTickCount(7);
    addAxis(timeAxis_, Qt::AlignBottom);
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        auto* axis = new QValueAxis(this);
        const Quantity& quantity = kQuantities[q];
        axis->setTitleText(NameOf(q) + QStringLiteral(" (") + UnitOf(q) + QStringLiteral(")"));
        const int decimals = kMeasurementReadouts[quantity.readout].decimals;
        axis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) +
                             QStringLiteral("f"));
        axis->setLinePenColor(ColourOf(q));
        axis->setLabelsColor(ColourOf(q));
        axis->setTitleBrush(ColourOf(q));
        axis->setVisible(false);
        addAxis(axis, q % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        valueAxes_[q] = axis;
    }
}

void CurvePlot::SetShown(std::size_t q, bool shown) {
    shown_[q] = shown;
    valueAxes_[q]->setVisible(shown);
    for (QLineSeries* line : lines_[q]) line->setVisible(shown);
    // One set of horizontal grid lines, from the first axis shown.
    const auto first = std::find(shown_.begin(), shown_.end(), true);
    for (std::size_t k = 0; k < valueAxes_.size(); ++k) {
        valueAxes_[k]->setGridLineVisible(shown_.begin() + static_cast<std::ptrdiff_t>(k) == first);
    }
}

void CurvePlot::Draw(const DisplaySamples& samples, TimeRange range) {
    if (range != drawn_) scaleTimeAxis(range);
    drawn_ = range;
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        if (shown_[q]) drawQuantity(q, samples);
    }
    placeMark();
}

void CurvePlot::scaleTimeAxis(TimeRange range) {
    timeAxis_->setFormat(TimeFormatFor(range.widthMs()));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(range.fromMs),
                        QDateTime::fromMSecsSinceEpoch(range.toMs));
}

void CurvePlot::drawQuantity(std::size_t q, const DisplaySamples& samples) {
    ValueSpan span;
    std::size_t used = 0;
    for (const QList<QPointF>& line : LinesOf(samples, q)) {
        for (const QPointF& p : line) span.take(p.y());
        for (qsizetype start = 0;; start += kPiecePoints - 1) {
            const QList<QPointF> piece = line.mid(start, kPiecePoints);
            QLineSeries* series = lineFor(q, used++);
            // A reading alone between two gaps has no line: it shows as a dot.
            series->setPointsVisible(line.size() == 1);
            if (series->points() != piece) series->replace(piece);
            if (start + kPiecePoints >= line.size()) break;
        }
    }
    for (std::size_t i = used; i < lines_[q].size(); ++i) {
        if (lines_[q][i]->count() > 0) lines_[q][i]->clear();
    }
    const ValueSpan wanted =
        PaddedRange(span, kMeasurementReadouts[kQuantities[q].readout].decimals);
    if (StillFits(*valueAxes_[q], wanted)) return;
    valueAxes_[q]->setRange(wanted.low, wanted.high);
    valueAxes_[q]->applyNiceNumbers();
}

QLineSeries* CurvePlot::lineFor(std::size_t q, std::size_t index) {
    while (lines_[q].size() <= index) {
        auto* line = new QLineSeries(this);
        QPen pen(ColourOf(q));
        pen.setWidthF(1.5);
        line->setPen(pen);
        addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(valueAxes_[q]);
        line->setVisible(shown_[q]);
        lines_[q].push_back(line);
    }
    return lines_[q][index];
}

std::int64_t CurvePlot::TimeAt(qreal x) const {
    const QRectF area = plotArea();
    if (area.width() <= 0) return drawn_.toMs;
    const double share = (x - area.left()) / area.width();
    return drawn_.fromMs + std::llround(share * static_cast<double>(drawn_.widthMs()));
}

qreal CurvePlot::XOf(std::int64_t timeMs) const {
    const QRectF area = plotArea();
    if (drawn_.widthMs() <= 0) return area.right();
    return area.left() + area.width() * static_cast<double>(timeMs - drawn_.fromMs) /
                             static_cast<double>(drawn_.widthMs());
}

void CurvePlot::Mark(std::optional<std::int64_t> timeMs) {
    markMs_ = timeMs;
    placeMark();
}

void CurvePlot::placeMark() {
    const QRectF area = plotArea();
    const bool inside = markMs_ && *markMs_ >= drawn_.fromMs && *markMs_ <= drawn_.toMs;
    mark_->setVisible(inside);
    if (!inside) return;
    const qreal x = XOf(*markMs_);
    mark_->setLine(x, area.top(), x, area.bottom());
}

}  // namespace pelmora
