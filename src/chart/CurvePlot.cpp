/*
 * Turns display samples into line series on value axes shared by unit, and lays the hover mark,
 * the cursors and the step boundaries over them. SetShown() keeps which quantities are checked;
 * Draw() fills their series, rescales the axes and places the marks. Series are kept and refilled
 * from one Draw() to the next, and a piece whose points are unchanged is not touched. Marks are
 * stored as moments: placeMarks() turns them into positions through drawn_ and the plot area, so
 * it has to run whenever either changes.
 */
#include "chart/CurvePlot.h"

#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QValueAxis>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "chart/AxisChoice.h"

namespace pelmora {
namespace {

// Indexed by quantity. If a quantity is added without a colour here, its entry is zero and its
// curve black.
constexpr std::array<QRgb, kQuantities.size()> kColours{
    0x1f77b4, 0xd62728, 0x2ca02c, 0x9467bd, 0xff7f0e, 0x8c564b, 0xe377c2, 0x17becf, 0x7f7f7f,
};

// A line is drawn in pieces, each its own series, so that a new reading redraws only the
// last piece: neighbouring pieces share their end points.
constexpr qsizetype kPiecePoints = 64;

const std::array<const char*, 2> kCursorLetters{"A", "B"};

}  // namespace

CurvePlot::CurvePlot() {
    legend()->hide();
    setMargins({4, 4, 4, 4});
    // Square corners: every paint of the newest stretch fills the background beneath it, and a
    // rounded one is filled as a path.
    setBackgroundRoundness(0);
    mark_ = new QGraphicsLineItem(this);
    mark_->setPen(QPen(QColor(0, 0, 0, 110), 1, Qt::DashLine));
    mark_->setZValue(1000);
    mark_->hide();
    for (std::size_t c = 0; c < cursorLines_.size(); ++c) {
        cursorLines_[c] = new QGraphicsLineItem(this);
        cursorLines_[c]->setPen(QPen(QColor(0, 0, 0), 1.5));
        cursorLines_[c]->setZValue(1001);
        cursorLines_[c]->hide();
        cursorLetters_[c] = new QGraphicsSimpleTextItem(QString::fromLatin1(kCursorLetters[c]), this);
        QFont bold = cursorLetters_[c]->font();
        bold.setBold(true);
        cursorLetters_[c]->setFont(bold);
        cursorLetters_[c]->setZValue(1001);
        cursorLetters_[c]->hide();
    }
    createAxes();
    // The layout can change the plot area outside Draw(), and the marks would then stand at their
    // old positions.
    connect(this, &QChart::plotAreaChanged, this, [this] { placeMarks(); });
}

QColor CurvePlot::ColourOf(std::size_t q) {
    return QColor::fromRgb(kColours[q]);
}

// Setting the same state twice changes nothing. A quantity unchecked and checked again goes to the
// end: 0, 2, 5 becomes 2, 5, 0. The axes are chosen before showDrawable(), which asks which curves
// have one.
void CurvePlot::SetShown(std::size_t q, bool shown) {
    shown_[q] = shown;
    const auto at = std::find(order_.begin(), order_.end(), q);
    if (shown && at == order_.end()) order_.push_back(q);
    if (!shown && at != order_.end()) order_.erase(at);
    chooseAxes();
    showDrawable();
}

// A curve is drawn only against an axis shown: one beyond the axes that fit would span the
// plot on a scale nobody sees. Its values are still in the readouts, its name marked.
void CurvePlot::showDrawable() {
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        const bool visible = shown_[q] && HasAxis(q);
        for (QLineSeries* line : lines_[q]) {
            if (line->isVisible() != visible) line->setVisible(visible);
        }
    }
}

// drawn_ is set first because placeMarks() maps moments through it. The time axis is rescaled for
// a new width too, even if the range is the same.
void CurvePlot::Draw(const DisplaySamples& samples, TimeRange range) {
    const bool widthChanged = plotArea().width() != timeScaledWidth_;
    drawn_ = range;
    if (range != drawnTimeAxis_ || widthChanged) scaleTimeAxis(range);
    std::array<ValueRange, kQuantities.size()> spans{};
    std::array<bool, kQuantities.size()> any{};
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        // Quantities on one axis widen a common span: values of 3.1 to 3.3 and of 4.0 to 4.2 give
        // 3.1 to 4.2.
        if (shown_[q]) drawQuantity(q, samples, spans[AxisOf(q)], any[AxisOf(q)]);
    }
    for (std::size_t a = 0; a < kQuantities.size(); ++a) {
        // Only the quantity heading an axis stands for it; the others were already counted in its
        // span.
        if (AxisOf(a) != a) continue;
        dataSpans_[a] = any[a] ? std::optional<ValueRange>(spans[a]) : std::nullopt;
        scaleValueAxis(a, dataSpans_[a]);
    }
    chooseAxes();
    placeMarks();
}

void CurvePlot::drawQuantity(std::size_t q, const DisplaySamples& samples, ValueRange& span,
                             bool& any) {
    std::size_t used = 0;
    for (const QList<QPointF>& line : LinesOf(samples, q)) {
        for (const QPointF& p : line) {
            span.low = any ? std::min(span.low, p.y()) : p.y();
            span.high = any ? std::max(span.high, p.y()) : p.y();
            any = true;
        }
        // Steps by one point less than a piece holds, so neighbours share a point and no gap
        // shows. 100 points give points 0 to 63 and 63 to 99. Another piece starts only if points
        // remain beyond the current one, so it has at least two: 65 points end with 63 to 64.
        for (qsizetype start = 0;; start += kPiecePoints - 1) {
            const QList<QPointF> piece = line.mid(start, kPiecePoints);
            QLineSeries* series = lineFor(q, used++);
            // A reading alone between two gaps has no line: it shows as a dot.
            series->setPointsVisible(line.size() == 1);
            // replace() would repaint the piece even with equal points.
            if (series->points() != piece) series->replace(piece);
            if (start + kPiecePoints >= line.size()) break;
        }
    }
    // Series left over from a longer drawing are emptied, not deleted, and lineFor() hands them
    // out again.
    for (std::size_t i = used; i < lines_[q].size(); ++i) {
        if (lines_[q][i]->count() > 0) lines_[q][i]->clear();
    }
}

QLineSeries* CurvePlot::lineFor(std::size_t q, std::size_t index) {
    while (lines_[q].size() <= index) {
        auto* line = new QLineSeries(this);
        QPen pen(ColourOf(q));
        pen.setWidthF(1.5);
        line->setPen(pen);
        // A series has to belong to the chart before axes can be attached to it.
        addSeries(line);
        line->attachAxis(axes(Qt::Horizontal).front());
        line->attachAxis(valueAxes_[q]);
        // showDrawable() reaches only the series that exist when it runs, so a new one takes its
        // visibility here.
        line->setVisible(shown_[q] && HasAxis(q));
        lines_[q].push_back(line);
    }
    return lines_[q][index];
}

// With the area starting at 50 and 600 wide, x = 200 is a quarter of the way: a range of 0 to
// 60000 ms gives 15000. An x outside the area is not clamped and gives a moment outside the range.
std::int64_t CurvePlot::TimeAt(qreal x) const {
    const QRectF area = plotArea();
    if (area.width() <= 0) return drawn_.toMs;
    const double share = (x - area.left()) / area.width();
    return drawn_.fromMs + std::llround(share * static_cast<double>(drawn_.widthMs()));
}

// The inverse of TimeAt(): 15000 in that example gives 200 again. A range without width maps to
// the right edge, which avoids a division by zero.
qreal CurvePlot::XOf(std::int64_t timeMs) const {
    const QRectF area = plotArea();
    if (drawn_.widthMs() <= 0) return area.right();
    return area.left() + area.width() * static_cast<double>(timeMs - drawn_.fromMs) /
                             static_cast<double>(drawn_.widthMs());
}

void CurvePlot::Mark(std::optional<std::int64_t> timeMs) {
    markMs_ = timeMs;
    placeMarks();
}

void CurvePlot::SetCursors(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    cursorMs_ = {a, b};
    placeMarks();
}

// Lines are added as needed and not removed; placeMarks() hides those beyond the current number of
// boundaries.
void CurvePlot::SetStepBoundaries(const std::vector<std::int64_t>& timesMs) {
    boundaryMs_ = timesMs;
    while (boundaries_.size() < boundaryMs_.size()) {
        auto* line = new QGraphicsLineItem(this);
        line->setPen(QPen(QColor(120, 60, 160, 160), 1, Qt::DotLine));
        line->setZValue(999);
        boundaries_.push_back(line);
    }
    placeMarks();
}

void CurvePlot::placeMarks() {
    const QRectF area = plotArea();
    // Both ends of the range count as inside. A moment outside is hidden but kept, so its line
    // returns when the range reaches it again.
    const auto inside = [this](const std::optional<std::int64_t>& t) {
        return t && *t >= drawn_.fromMs && *t <= drawn_.toMs;
    };
    for (std::size_t i = 0; i < boundaries_.size(); ++i) {
        const bool shown = i < boundaryMs_.size() && inside(boundaryMs_[i]);
        boundaries_[i]->setVisible(shown);
        if (shown) {
            const qreal x = XOf(boundaryMs_[i]);
            boundaries_[i]->setLine(x, area.top(), x, area.bottom());
        }
    }
    mark_->setVisible(inside(markMs_));
    if (inside(markMs_)) mark_->setLine(XOf(*markMs_), area.top(), XOf(*markMs_), area.bottom());
    for (std::size_t c = 0; c < cursorMs_.size(); ++c) {
        const bool shown = inside(cursorMs_[c]);
        cursorLines_[c]->setVisible(shown);
        cursorLetters_[c]->setVisible(shown);
        if (!shown) continue;
        const qreal x = XOf(*cursorMs_[c]);
        cursorLines_[c]->setLine(x, area.top(), x, area.bottom());
        cursorLetters_[c]->setPos(x + 3, area.top() + 2);
    }
}

}  // namespace pelmora
