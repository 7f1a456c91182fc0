#pragma once

// The samples a chart draws for a stretch of time: every sample while they fit the plot's
// columns, otherwise the extremes of each column. Breaks narrower than a column cannot be
// seen and are drawn through, so a link that keeps dropping out does not make thousands of
// lines.

#include <QList>
#include <QPointF>
#include <cstddef>
#include <vector>

#include "chart/TimeView.h"
#include "history/SampleHistory.h"

namespace pelmora {

struct DisplaySamples {
    std::vector<Sample> samples;
    std::vector<std::size_t> lineStarts;  // where each line begins in samples, ascending
};

// One sample beyond each end is included, so the lines run to the plot's edges.
DisplaySamples SamplesToDraw(const SampleHistory& history, TimeRange range, int columns);

// The lines of quantity q, as points of (time in ms since the epoch, value in its unit).
std::vector<QList<QPointF>> LinesOf(const DisplaySamples& shown, std::size_t q);

}  // namespace pelmora
