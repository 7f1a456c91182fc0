/*
 * Builds the CSV export as bytes: small helpers format times, column names and numbers, the line
 * builders join them, and WriteCsv picks the builder that suits each sample. Header and rows line
 * up because they all walk kQuantities in the same order, and because the filler strings stand in
 * for exactly the columns a row has no value for.
 */
#include "history/SampleCsv.h"

#include <QDateTime>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "history/Quantity.h"

namespace pelmora {
namespace {

QByteArray OffsetText(int offsetSeconds) {
    // The sign is taken from the whole offset and the digits from its absolute value: -12600 s is
    // 210 minutes, written "-03:30".
    const int minutes = std::abs(offsetSeconds) / 60;
    return (offsetSeconds < 0 ? "-" : "+") +
           QByteArray::number(minutes / 60).rightJustified(2, '0') + ':' +
           QByteArray::number(minutes % 60).rightJustified(2, '0');
}

QByteArray TimeText(std::int64_t timeMs) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() +
           OffsetText(local.offsetFromUtc());
}

QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray ColumnName(const Quantity& q, std::string_view extreme) {
    return Bytes(q.name) + Bytes(extreme) + " (" + Bytes(q.unit) + ')';
}

QByteArray Number(std::uint16_t raw, const Quantity& q) {
    const GbkText number = NumberText(raw, kMeasurementReadouts[q.readout]);
    return QByteArray(number.data(), static_cast<qsizetype>(number.size()));
}

// A reading's line with the stretch columns left empty, or a stretch's with the reading's.
const QByteArray kEmptyStretch(1 + 2 * static_cast<qsizetype>(kQuantities.size()), ',');
// Each comma opens one empty field: nine here for the quantities, and 1 + 2 * 9 = 19 in the
// stretch filler for the end time and the extremes.
const QByteArray kEmptyReading(static_cast<qsizetype>(kQuantities.size()), ',');

}  // namespace

QByteArray CsvHeader(bool withStretches) {
    QByteArray line = "时间";
    for (const Quantity& q : kQuantities) line += ',' + ColumnName(q, "");
    if (withStretches) {
        line += ",结束时间";
        for (const Quantity& q : kQuantities) {
            line += ',' + ColumnName(q, "最小") + ',' + ColumnName(q, "最大");
        }
    }
    return line + '\n';
}

QByteArray CsvLine(const Sample& sample, bool withStretches) {
    QByteArray line = TimeText(sample.timeMs);
    for (const Quantity& q : kQuantities) line += ',' + Number(sample.values[q.readout], q);
    if (withStretches) line += kEmptyStretch;
    return line + '\n';
}

QByteArray CsvStretchLine(const Sample& first, const Sample& last) {
    QByteArray line = TimeText(first.timeMs) + kEmptyReading + ',' + TimeText(last.timeMs);
    for (const Quantity& q : kQuantities) {
        // A quantity may fall over the stretch, so time order is not value order: raw 500 then 480
        // is written as 480, 500.
        const auto [low, high] = std::minmax(first.values[q.readout], last.values[q.readout]);
        line += ',' + Number(low, q) + ',' + Number(high, q);
    }
    return line + '\n';
}

bool WriteCsv(const SampleHistory& history, QIODevice& out) {
    const std::size_t thinned = history.thinnedCount();
    // Header and reading lines must get the same flag, or their column counts differ: 10 without
    // stretches, 29 with them.
    const bool withStretches = thinned > 0;
    if (out.write(CsvHeader(withStretches)) < 0) return false;
    // Thinned samples lie in pairs at the front, hence the step of two. The test is written as i +
    // 1 < thinned because thinned - 1 would wrap round at zero.
    for (std::size_t i = 0; i + 1 < thinned; i += 2) {
        if (out.write(CsvStretchLine(history[i], history[i + 1])) < 0) return false;
    }
    for (std::size_t i = thinned; i < history.size(); ++i) {
        if (out.write(CsvLine(history[i], withStretches)) < 0) return false;
    }
    return true;
}

}  // namespace pelmora
