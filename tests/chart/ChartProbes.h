#pragma once

// What the tests read off a chart: the lines of a quantity, its pieces whose ends meet joined
// again; and time ranges printed in words.

#include <QLineSeries>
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

inline std::size_t PointsDrawn(const CurvePlot& plot, std::size_t q) {
    std::size_t n = 0;
    for (const auto& line : DrawnLines(plot, q)) n += static_cast<std::size_t>(line.size());
    return n;
}

}  // namespace pelmora::test
