#pragma once

// The history as a CSV file: one header line, then one line per reading held, oldest first:
// ISO 8601 local time with its offset from UTC, then every quantity as a number in its unit.
// UTF-8, lines ended by a line feed.
//
// Thinned readings are not readings: once the history holds any, the header gains a column
// for a stretch's end time and, per quantity, one for its lowest and one for its highest
// value. A thinned stretch is then a line of its own, with its start time, empty reading
// columns, its end time and its extremes; a reading leaves the stretch columns empty.

#include <QByteArray>
#include <QIODevice>

#include "history/SampleHistory.h"

namespace pelmora {

QByteArray CsvHeader(bool withStretches = false);
QByteArray CsvLine(const Sample& sample, bool withStretches = false);
// A thinned stretch: the two samples that keep its extremes, first and last.
QByteArray CsvStretchLine(const Sample& first, const Sample& last);

// False when a write fails.
bool WriteCsv(const SampleHistory& history, QIODevice& out);

}  // namespace pelmora
