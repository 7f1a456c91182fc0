#pragma once

// The plot of the chart window: clock time along the bottom, one value axis per quantity in
// its unit, and for each quantity one line per unbroken stretch of readings, drawn in pieces.

#include <QChart>
#include <QColor>
#include <array>
#include <optional>
#include <vector>

#include "chart/DisplaySamples.h"
#include "chart/TimeView.h"
#include "history/Quantity.h"

class QDateTimeAxis;
class QGraphicsLineItem;
class QLineSeries;
class QValueAxis;

namespace pelmora {

class CurvePlot : public QChart {
    Q_OBJECT
  public:
    CurvePlot();

    static QColor ColourOf(std::size_t q);

    void SetShown(std::size_t q, bool shown);
    bool IsShown(std::size_t q) const { return shown_[q]; }

    // Replaces what is drawn; the time axis spans range.
    void Draw(const DisplaySamples& samples, TimeRange range);
    TimeRange drawnRange() const { return drawn_; }

    // The moment at x in the plot's coordinates, and back; the plot area maps to the drawn range.
    std::int64_t TimeAt(qreal x) const;
    qreal XOf(std::int64_t timeMs) const;

    // A vertical line through the plot at that moment; none hides it.
    void Mark(std::optional<std::int64_t> timeMs);

    // The pieces of line drawn for quantity q, in order, empty ones included.
    const std::vector<QLineSeries*>& PiecesOf(std::size_t q) const { return lines_[q]; }

  private:
    void createAxes();
    void drawQuantity(std::size_t q, const DisplaySamples& samples);
    QLineSeries* lineFor(std::size_t q, std::size_t index);
    void scaleTimeAxis(TimeRange range);
    void placeMark();

    QDateTimeAxis* timeAxis_ = nullptr;
    std::array<QValueAxis*, kQuantities.size()> valueAxes_{};
    std::array<std::vector<QLineSeries*>, kQuantities.size()> lines_;
    std::array<bool, kQuantities.size()> shown_{};
    TimeRange drawn_;
    QGraphicsLineItem* mark_ = nullptr;
    std::optional<std::int64_t> markMs_;
};

}  // namespace pelmora
