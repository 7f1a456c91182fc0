/*
 * Turns mouse and wheel events over the chart into signals that speak in times and axis values,
 * and changes neither the plot nor the time range itself. A press settles what is held: a cursor,
 * the plot or a value axis. Moves then report that grip's progress, and the release reports a
 * click or just lets go. Panning and axis drags rely on the receiver shifting the plot after each
 * signal, since a move is measured against the plot as it then stands.
 */
#include "chart/ChartView.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "chart/CurvePlot.h"

namespace pelmora {
namespace {

// One notch of the wheel narrows or widens an axis by a fifth.
constexpr double kZoomPerNotch = 0.8;
// A press that moves less than this is a click, not a drag.
constexpr double kClickSlack = 4;
// A cursor is grabbed this near its line.
constexpr double kCursorGrip = 5;

}  // namespace

ChartView::ChartView(CurvePlot* plot, QWidget* parent) : QChartView(plot, parent), plot_(plot) {
    // Without tracking, moves arrive only while a button is down, and hovered would not follow a
    // bare pointer.
    setMouseTracking(true);
    setDragMode(QGraphicsView::NoDrag);
    setRubberBand(QChartView::NoRubberBand);
}

QPointF ChartView::chartPos(QPointF viewPos) const {
    return plot_->mapFromScene(mapToScene(viewPos.toPoint()));
}

bool ChartView::inPlot(QPointF viewPos) const {
    return plot_->plotArea().contains(chartPos(viewPos));
}

// Not held to the plot's edges: a drag that leaves the plot goes on yielding times outside the
// range drawn.
std::int64_t ChartView::timeAt(QPointF viewPos) const {
    return plot_->TimeAt(chartPos(viewPos).x());
}

std::optional<std::size_t> ChartView::axisAt(QPointF viewPos) const {
    return plot_->AxisAt(chartPos(viewPos));
}

// Only the sideways distance counts, and the nearer line wins. The test is <=, so on a tie, as
// with both cursors on one spot, the second is grabbed.
std::optional<std::size_t> ChartView::cursorAt(QPointF viewPos) const {
    const qreal x = chartPos(viewPos).x();
    std::optional<std::size_t> nearest;
    qreal best = kCursorGrip;
    for (std::size_t c = 0; c < 2; ++c) {
        const std::optional<std::int64_t> at = plot_->CursorAt(c);
        if (!at) continue;
        const qreal distance = std::abs(plot_->XOf(*at) - x);
        if (distance <= best) {
            best = distance;
            nearest = c;
        }
    }
    return nearest;
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton && inPlot(pos)) {
        emit cursorsRemoved();
    } else if (event->button() == Qt::LeftButton && inPlot(pos)) {
        draggedCursor_ = cursorAt(pos);
        dragging_ = false;
        pressedAt_ = pos;
        dragFromMs_ = timeAt(pos);
    } else if (event->button() == Qt::LeftButton && axisAt(pos)) {
        axisGrip_ = AxisGrip{*axisAt(pos), plot_->ValueAt(*axisAt(pos), chartPos(pos).y())};
    } else {
        QChartView::mousePressEvent(event);
        return;
    }
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (axisGrip_) {
        // The value grabbed stays under the pointer.
        const double now = plot_->ValueAt(axisGrip_->axis, chartPos(pos).y());
        // Once the receiver has shifted the axis, the grabbed value is under the pointer again, so
        // the next move reports only its own step. Grabbed at 50 with 47 now under the pointer,
        // the shift is 3.
        if (now != axisGrip_->value) emit axisDragged(axisGrip_->axis, axisGrip_->value - now);
    } else if (pressedAt_ && draggedCursor_) {
        emit cursorDragged(*draggedCursor_, timeAt(pos));
    } else if (pressedAt_) {
        const QPointF by = pos - *pressedAt_;
        // Once a drag, it stays a drag, so coming back to the start is no click. Both directions
        // are summed: 3 across and 1 down make 4, which is enough.
        dragging_ = dragging_ || std::abs(by.x()) + std::abs(by.y()) >= kClickSlack;
        // The moment grabbed stays under the pointer.
        const std::int64_t byMs = *dragFromMs_ - timeAt(pos);
        if (dragging_ && byMs != 0) emit dragged(byMs);
    } else {
        emit hovered(inPlot(pos) ? std::optional<std::int64_t>(timeAt(pos)) : std::nullopt);
        QChartView::mouseMoveEvent(event);
        return;
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || (!pressedAt_ && !axisGrip_)) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    // The click carries the time of the press, as the pointer may have slipped a little before the
    // release.
    if (pressedAt_ && !draggedCursor_ && !dragging_) emit clicked(*dragFromMs_);
    pressedAt_.reset();
    dragFromMs_.reset();
    draggedCursor_.reset();
    dragging_ = false;
    axisGrip_.reset();
    event->accept();
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::optional<std::size_t> axis = axisAt(event->position());
    if (event->button() == Qt::LeftButton && axis) {
        emit axisReset(*axis);
        event->accept();
        return;
    }
    // On the plot the second click of a double click is a click of its own.
    mousePressEvent(event);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    // Qt counts 120 to a notch, and fine wheels send less: 120 gives a factor of 0.8, -120 gives
    // 1.25 and 60 about 0.89.
    const double notches = event->angleDelta().y() / 120.0;
    const QPointF pos = event->position();
    if (notches != 0.0 && inPlot(pos)) {
        emit zoomed(std::pow(kZoomPerNotch, notches), timeAt(pos));
    } else if (notches != 0.0 && axisAt(pos)) {
        const std::size_t axis = *axisAt(pos);
        emit axisZoomed(axis, std::pow(kZoomPerNotch, notches), plot_->ValueAt(axis, chartPos(pos).y()));
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

bool ChartView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) emit hovered(std::nullopt);
    return QChartView::viewportEvent(event);
}

}  // namespace pelmora
