#pragma once

// The view of the plot: a drag moves the time axis, the wheel zooms it around the pointer,
// and the pointer's moment is reported while it hovers over the plot.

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

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    bool inPlot(QPointF viewPos) const;
    std::int64_t timeAt(QPointF viewPos) const;

    CurvePlot* plot_;
    std::optional<std::int64_t> dragFromMs_;
};

}  // namespace pelmora
