/*
 * Cuts the samples for a stretch of time out of the history, thins them to suit a plot of so many
 * columns, and later hands them out as point lists. SamplesToDraw finds the index range, then
 * copies it or reduces it column by column. Both ways append through Add, which keeps samples and
 * lineStarts in step, and LinesOf relies on that to split them for one quantity.
 */
#include "chart/DisplaySamples.h"

#include <algorithm>
#include <cmath>

#include "history/Extremes.h"
#include "history/Quantity.h"

namespace pelmora {
namespace {

struct IndexRange {
    std::size_t first;
    std::size_t last;  // one past
};

// The + 1 makes toMs inclusive: a sample exactly there counts as inside, and last then takes in
// the neighbour after it.
IndexRange WithNeighbours(const SampleHistory& history, TimeRange range) {
    std::size_t first = history.FirstAtOrAfter(range.fromMs);
    std::size_t last = history.FirstAtOrAfter(range.toMs + 1);
    if (first > 0) --first;
    if (last < history.size()) ++last;
    return {first, last};
}

void Add(DisplaySamples& out, const Sample& sample, bool startsLine) {
    // The first sample opens a line whatever its flag says, so no sample is left outside a line.
    if (startsLine || out.samples.empty()) out.lineStarts.push_back(out.samples.size());
    out.samples.push_back(sample);
}

void AddEvery(DisplaySamples& out, const SampleHistory& history, IndexRange r) {
    for (std::size_t i = r.first; i < r.last; ++i) Add(out, history[i], history[i].startsLine);
}

// Samples go in runs, one per column; a break wide enough to see ends a run and a line.
void AddExtremes(DisplaySamples& out, const SampleHistory& history, IndexRange r,
                 TimeRange range, int columns) {
    const double columnMs = static_cast<double>(range.widthMs()) / columns;
    const auto columnOf = [&](const Sample& s) {
        // Floor, not truncation: with 200 ms columns a neighbour 50 ms before the range falls in
        // column -1, not among the samples of column 0.
        return std::floor(static_cast<double>(s.timeMs - range.fromMs) / columnMs);
    };
    std::vector<Sample> run;
    bool runStartsLine = false;
    const auto flush = [&] {
        const Extremes reduced = ReduceToExtremes(run.begin(), run.end());
        for (std::size_t k = 0; k < reduced.count; ++k) {
            Add(out, reduced.samples[k], k == 0 && runStartsLine);
        }
        run.clear();
    };
    for (std::size_t i = r.first; i < r.last; ++i) {
        const Sample& s = history[i];
        const bool visibleBreak = s.startsLine && i > r.first &&
                                  static_cast<double>(s.timeMs - history[i - 1].timeMs) >= columnMs;
        // The flush comes before runStartsLine is set anew, because it still reads the flag of the
        // run that ends.
        if (!run.empty() && (visibleBreak || columnOf(s) != columnOf(run.front()))) flush();
        if (run.empty()) runStartsLine = visibleBreak;
        run.push_back(s);
    }
    if (!run.empty()) flush();
}

}  // namespace

DisplaySamples SamplesToDraw(const SampleHistory& history, TimeRange range, int columns) {
    DisplaySamples out;
    const IndexRange r = WithNeighbours(history, range);
    columns = std::max(columns, 1);
    // With 500 columns, 1000 samples are copied and 1001 are reduced. A range without width is
    // copied too, since columnMs would be zero and columnOf divides by it.
    if (r.last - r.first <= 2 * static_cast<std::size_t>(columns) || range.widthMs() <= 0) {
        AddEvery(out, history, r);
    } else {
        AddExtremes(out, history, r, range, columns);
    }
    return out;
}

std::vector<QList<QPointF>> LinesOf(const DisplaySamples& shown, std::size_t q) {
    std::vector<QList<QPointF>> lines;
    for (std::size_t l = 0; l < shown.lineStarts.size(); ++l) {
        const std::size_t end =
            l + 1 < shown.lineStarts.size() ? shown.lineStarts[l + 1] : shown.samples.size();
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(end - shown.lineStarts[l]));
        for (std::size_t i = shown.lineStarts[l]; i < end; ++i) {
            const Sample& s = shown.samples[i];
            points.append({static_cast<qreal>(s.timeMs), ValueOf(s, q)});
        }
        lines.push_back(std::move(points));
    }
    return lines;
}

}  // namespace pelmora
