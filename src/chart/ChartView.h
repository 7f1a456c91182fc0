#pragma once

// The view of the plot and what the mouse does there. Over the plot: a click places a cursor,
// a drag moves the time axis (or the cursor it grabbed), the wheel zooms time around the
// pointer, a right click takes the cursors away, and the pointer's moment is reported while
// it hovers. Over a value axis: the wheel zooms that axis alone, a drag moves it, a double
// click gives it back its own scale.

#include <QChartView>
#include <cstdint>
#include <optional>

namespace pelmora {

class CurvePlot;

class ChartView : public QChartView {
    Q_OBJECT
  public:
    ChartView(CurvePlot* plot, QWidget* parent = nullptr);

  signals:
    void dragged(std::int64_t byMs);
    void zoomed(double factor, std::int64_t aroundMs);
    // The moment under the pointer; none when it left the plot.
    void hovered(std::optional<std::int64_t> timeMs);
    void clicked(std::int64_t timeMs);
    void cursorDragged(std::size_t which, std::int64_t timeMs);
    void cursorsRemoved();
    void axisZoomed(std::size_t axis, double factor, double aroundValue);
    void axisDragged(std::size_t axis, double byValue);
    void axisReset(std::size_t axis);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    QPointF chartPos(QPointF viewPos) const;
    bool inPlot(QPointF viewPos) const;
    std::int64_t timeAt(QPointF viewPos) const;
    std::optional<std::size_t> axisAt(QPointF viewPos) const;
    std::optional<std::size_t> cursorAt(QPointF viewPos) const;

    CurvePlot* plot_;
    // A press on the plot: where, and whether it has moved far enough to be a drag.
    std::optional<QPointF> pressedAt_;
    std::optional<std::int64_t> dragFromMs_;
    std::optional<std::size_t> draggedCursor_;
    bool dragging_ = false;
    struct AxisGrip {
        std::size_t axis;
        double value;
    };
    std::optional<AxisGrip> axisGrip_;
};

}  // namespace pelmora
