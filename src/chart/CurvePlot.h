#pragma once

// The plot of the chart window: clock time along the bottom, a value axis per unit among the
// checked curves, and for each quantity one line per unbroken stretch of readings, drawn in
// pieces. A value axis scales itself to what it shows unless the operator set its range.

#include <QChart>
#include <QColor>
#include <array>
#include <optional>
#include <vector>

#include "chart/DisplaySamples.h"
#include "chart/TimeView.h"
#include "chart/ValueScale.h"
#include "history/Quantity.h"

class QCategoryAxis;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

namespace pelmora {

struct ValueRange {
    double low = 0;
    double high = 1;
};

class CurvePlot : public QChart {
    Q_OBJECT
  public:
    // The least plot, between its axes, at which every label is whole.
    static constexpr QSize kLeastPlot{360, 220};

    CurvePlot();

    static QColor ColourOf(std::size_t q);

    void SetShown(std::size_t q, bool shown);
    bool IsShown(std::size_t q) const { return shown_[q]; }
    // The quantities shown, in the order they were checked.
    const std::vector<std::size_t>& ShownInOrder() const { return order_; }
    // Whether q's values can be read off an axis: false when its axis gave way to others.
    bool HasAxis(std::size_t q) const;

    // Replaces what is drawn; the time axis spans range.
    void Draw(const DisplaySamples& samples, TimeRange range);
    TimeRange drawnRange() const { return drawn_; }

    // The moment at x in the plot's coordinates, and back; the plot area maps to the drawn range.
    std::int64_t TimeAt(qreal x) const;
    qreal XOf(std::int64_t timeMs) const;

    // A vertical line through the plot at that moment; none hides it.
    void Mark(std::optional<std::int64_t> timeMs);
    // The cursors A and B, each a line with its letter; none hides one.
    void SetCursors(std::optional<std::int64_t> a, std::optional<std::int64_t> b);
    std::optional<std::int64_t> CursorAt(std::size_t which) const { return cursorMs_[which]; }
    // Where a test program's steps began: a dotted line each.
    void SetStepBoundaries(const std::vector<std::int64_t>& timesMs);
    const std::vector<std::int64_t>& StepBoundaries() const { return boundaryMs_; }

    // The quantity heading the value axis at a point of the chart beside the plot; none
    // where no axis is shown.
    std::optional<std::size_t> AxisAt(QPointF chartPos) const;
    // The value at y on that axis, and the range it shows.
    double ValueAt(std::size_t axis, qreal y) const;
    ValueRange RangeOf(std::size_t axis) const;
    // The operator's range for an axis; none scales it to what it shows again.
    void SetHandRange(std::size_t axis, std::optional<ValueRange> range);

    // The pieces of line drawn for quantity q, in order, empty ones included.
    const std::vector<QLineSeries*>& PiecesOf(std::size_t q) const { return lines_[q]; }

  private:
    void createAxes();
    void drawQuantity(std::size_t q, const DisplaySamples& samples, ValueRange& span, bool& any);
    QLineSeries* lineFor(std::size_t q, std::size_t index);
    void showDrawable();
    void scaleTimeAxis(TimeRange range);
    void scaleValueAxis(std::size_t axis, std::optional<ValueRange> data);
    void applyScale(std::size_t axis, const ValueScale& scale);
    int valueTicksThatFit(std::size_t axis) const;
    int decimalsOf(std::size_t axis) const;
    double widthNeeded(std::size_t axis) const;
    void chooseAxes();
    void placeAxis(std::size_t axis, Qt::Alignment side);
    void placeMarks();

    QCategoryAxis* timeAxis_ = nullptr;
    std::array<QValueAxis*, kQuantities.size()> valueAxes_{};  // shared by quantities of one unit
    std::array<std::optional<ValueRange>, kQuantities.size()> handRanges_{};
    std::array<std::optional<ValueRange>, kQuantities.size()> dataSpans_{};
    std::array<int, kQuantities.size()> scaledTicks_{};
    std::array<ValueScale, kQuantities.size()> scales_{};
    std::array<double, kQuantities.size()> widths_{};  // what each axis needs, at its scale
    qreal timeScaledWidth_ = 0;
    TimeRange drawnTimeAxis_;
    std::array<std::vector<QLineSeries*>, kQuantities.size()> lines_;
    std::array<bool, kQuantities.size()> shown_{};
    std::vector<std::size_t> order_;
    std::vector<std::size_t> axesShown_;
    TimeRange drawn_;
    QGraphicsLineItem* mark_ = nullptr;
    std::optional<std::int64_t> markMs_;
    std::vector<std::int64_t> boundaryMs_;
    std::vector<QGraphicsLineItem*> boundaries_;
    std::array<QGraphicsLineItem*, 2> cursorLines_{};
    std::array<QGraphicsSimpleTextItem*, 2> cursorLetters_{};
    std::array<std::optional<std::int64_t>, 2> cursorMs_{};
};

}  // namespace pelmora
