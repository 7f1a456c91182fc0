#pragma once

// What the tests read off a chart: the lines of a quantity, its pieces whose ends meet joined
// again; and time ranges printed in words.

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <map>
#include <ostream>
#include <vector>

#include "chart/CurvePlot.h"
#include "chart/TimeView.h"

namespace pelmora {

inline void PrintTo(const TimeRange& r, std::ostream* os) {
    *os << "[" << r.fromMs << ", " << r.toMs << "] (" << r.widthMs() << " ms)";
}

}  // namespace pelmora

namespace pelmora::test {

inline std::vector<QList<QPointF>> DrawnLines(const CurvePlot& plot, std::size_t q) {
    std::vector<QList<QPointF>> lines;
    for (const QLineSeries* piece : plot.PiecesOf(q)) {
        if (piece->count() == 0 || !piece->isVisible()) continue;
        const QList<QPointF> points = piece->points();
        if (!lines.empty() && lines.back().back() == points.front()) {
            lines.back().append(points.mid(1));
        } else {
            lines.push_back(points);
        }
    }
    return lines;
}

// Every text the plot shows, by the item that holds it: an axis's labels share one parent.
inline std::map<const QGraphicsItem*, QStringList> ShownTexts(const CurvePlot& plot) {
    std::map<const QGraphicsItem*, QStringList> texts;
    for (const QGraphicsItem* item : plot.scene()->items()) {
        if (!item->isVisible()) continue;
        if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item)) {
            texts[item->parentItem()].append(text->toPlainText());
        }
    }
    return texts;
}

inline std::size_t PointsDrawn(const CurvePlot& plot, std::size_t q) {
    std::size_t n = 0;
    for (const auto& line : DrawnLines(plot, q)) n += static_cast<std::size_t>(line.size());
    return n;
}

}  // namespace pelmora::test
