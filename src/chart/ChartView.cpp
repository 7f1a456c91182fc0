#include "chart/ChartView.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "chart/CurvePlot.h"

namespace pelmora {
namespace {

// One notch of the wheel narrows or widens the time axis by a fifth.
constexpr double kZoomPerNotch = 0.8;

}  // namespace

ChartView::ChartView(CurvePlot* plot, QWidget* parent) : QChartView(plot, parent), plot_(plot) {
    setMouseTracking(true);
    setDragMode(QGraphicsView::NoDrag);
    setRubberBand(QChartView::NoRubberBand);
}

bool ChartView::inPlot(QPointF viewPos) const {
    return plot_->plotArea().contains(mapToScene(viewPos.toPoint()));
}

std::int64_t ChartView::timeAt(QPointF viewPos) const {
    return plot_->TimeAt(mapToScene(viewPos.toPoint()).x());
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && inPlot(event->position())) {
        dragFromMs_ = timeAt(event->position());
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (dragFromMs_) {
        // The moment grabbed stays under the pointer.
        const std::int64_t byMs = *dragFromMs_ - timeAt(pos);
        if (byMs != 0) emit dragged(byMs);
        event->accept();
        return;
    }
    emit hovered(inPlot(pos) ? std::optional<std::int64_t>(timeAt(pos)) : std::nullopt);
    QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragFromMs_) {
        dragFromMs_.reset();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0 || !inPlot(event->position())) {
        event->ignore();
        return;
    }
    emit zoomed(std::pow(kZoomPerNotch, notches), timeAt(event->position()));
    event->accept();
}

bool ChartView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) emit hovered(std::nullopt);
    return QChartView::viewportEvent(event);
}

}  // namespace pelmora
