#include "history/SampleCsv.h"

#include <QDateTime>
#include <cstdlib>

#include "history/Quantity.h"

namespace pelmora {
namespace {

QByteArray OffsetText(int offsetSeconds) {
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

}  // namespace

QByteArray CsvHeader() {
    QByteArray line = "时间";
    for (const Quantity& q : kQuantities) {
        line += ',';
        line.append(q.name.data(), static_cast<qsizetype>(q.name.size()));
        line += " (";
        line.append(q.unit.data(), static_cast<qsizetype>(q.unit.size()));
        line += ')';
    }
    return line + '\n';
}

QByteArray CsvLine(const Sample& sample) {
    QByteArray line = TimeText(sample.timeMs);
    for (const Quantity& q : kQuantities) {
        const GbkText number = NumberText(sample.values[q.readout], kMeasurementReadouts[q.readout]);
        line += ',';
        line.append(number.data(), static_cast<qsizetype>(number.size()));
    }
    return line + '\n';
}

bool WriteCsv(const SampleHistory& history, QIODevice& out) {
    if (out.write(CsvHeader()) < 0) return false;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (out.write(CsvLine(history[i])) < 0) return false;
    }
    return true;
}

}  // namespace pelmora
