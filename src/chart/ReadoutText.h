#pragma once

// The chart's readouts in words: the reading under the pointer or a cursor, and the
// statistics between the cursors or over the stretch shown. A curve whose axis gave way to
// others is marked with a star, as its values can only be read here.

#include <QString>
#include <vector>

#include "history/Sample.h"
#include "history/SpanStatistics.h"

namespace pelmora {

class CurvePlot;

// "2026-12-25 10:00:00   电压 12.0 V   功率* 120.00 W"
QString SampleText(const Sample& sample, const CurvePlot& plot);

// The cursors' readout, one line each: A, B, the differences, the extremes and means, and
// the charge and energy with what was left out.
QString CursorsText(std::int64_t aMs, const Sample& atA, std::int64_t bMs, const Sample& atB,
                    const SpanStatistics& span, const CurvePlot& plot);
// A single cursor: its time and the values there.
QString CursorText(char letter, std::int64_t timeMs, const Sample& nearest, const CurvePlot& plot);

// The statistics of the stretch shown, in one line.
QString ShownSpanText(const SpanStatistics& span, const CurvePlot& plot);

// "62.4 s", or "1:02:03" from ten minutes on.
QString DurationText(std::int64_t ms);

}  // namespace pelmora
