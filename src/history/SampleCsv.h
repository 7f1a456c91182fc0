#pragma once

// The history as a CSV file: one header line, then one line per sample held, oldest first:
// ISO 8601 local time with its offset from UTC, then every quantity as a number in its unit.
// UTF-8, lines ended by a line feed.

#include <QByteArray>
#include <QIODevice>

#include "history/SampleHistory.h"

namespace pelmora {

QByteArray CsvHeader();
QByteArray CsvLine(const Sample& sample);

// False when a write fails.
bool WriteCsv(const SampleHistory& history, QIODevice& out);

}  // namespace pelmora
