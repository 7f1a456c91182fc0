/*
 * Words the readings, cursors and statistics of the chart as plain text. The plot supplies which
 * quantities to name, in the order they were checked, and whether each has an axis. SampleText and
 * CursorText share ValuesText; CursorsText stacks both cursors, their differences, the extremes
 * and the integrals as five lines, while ShownSpanText puts the last two on one.
 */
#include "chart/ReadoutText.h"

#include <QDateTime>
#include <cmath>

#include "chart/CurvePlot.h"
#include "chart/QuantityText.h"

namespace pelmora {
namespace {

// The same three spaces at which ReadoutLines splits a text into parts, so a change here has to be
// made there too.
const QString kGap = QStringLiteral("   ");

int DecimalsOf(std::size_t q) {
    return kMeasurementReadouts[kQuantities[q].readout].decimals;
}

QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString MarkedName(std::size_t q, const CurvePlot& plot) {
    // The asterisk marks a quantity whose values cannot be read off an axis at present.
    return NameOf(q) + (plot.HasAxis(q) ? QString() : QStringLiteral("*"));
}

QString TimeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString ValuesText(const Sample& sample, const CurvePlot& plot) {
    QString text;
    for (std::size_t q : plot.ShownInOrder()) {
        text += kGap + MarkedName(q, plot) + QLatin1Char(' ') + ValueText(sample, q);
    }
    return text;
}

QString ExtremesText(const SpanStatistics& span, const CurvePlot& plot) {
    QString text;
    for (std::size_t q : plot.ShownInOrder()) {
        const QuantityStatistics& s = span.quantities[q];
        const int d = DecimalsOf(q);
        if (!text.isEmpty()) text += kGap;
        // The mean gets one decimal more than the readout: at one decimal, extremes read 12.3 and
        // a mean 12.34.
        text += MarkedName(q, plot) + QStringLiteral(" 最小 ") + Number(s.lowest, d) +
                QStringLiteral(" 最大 ") + Number(s.highest, d) + QStringLiteral(" 平均 ") +
                Number(s.mean, d + 1) + QLatin1Char(' ') + UnitOf(q);
    }
    // Without readings the lowest, highest and mean describe nothing, so the text built from them
    // is dropped for a notice.
    return span.readings == 0 ? QStringLiteral("其间无读数") : text;
}

QString IntegralsText(const SpanStatistics& span) {
    QString text = QStringLiteral("电荷 ") + Number(span.chargeMah, 3) + QStringLiteral(" mAh") + kGap +
                   QStringLiteral("能量 ") + Number(span.energyWh, 4) + QStringLiteral(" Wh");
    // Both notes qualify the totals before them: time without readings is left out, and thinned
    // readings make them approximate.
    if (span.gapMs > 0) text += kGap + QStringLiteral("无读数 ") + DurationText(span.gapMs) + QStringLiteral(" 未计入");
    if (span.thinned) text += kGap + QStringLiteral("含抽稀读数: 平均与积分为近似");
    return text;
}

}  // namespace

QString SampleText(const Sample& sample, const CurvePlot& plot) {
    return TimeText(sample.timeMs) + ValuesText(sample, plot);
}

// The time is the cursor's own, while the values are those of the nearest sample, whose time may
// differ.
QString CursorText(char letter, std::int64_t timeMs, const Sample& nearest, const CurvePlot& plot) {
    return QString(QLatin1Char(letter)) + QLatin1Char(' ') + TimeText(timeMs) + ValuesText(nearest, plot);
}

QString CursorsText(std::int64_t aMs, const Sample& atA, std::int64_t bMs, const Sample& atB,
                    const SpanStatistics& span, const CurvePlot& plot) {
    QString deltas = QStringLiteral("Δt ") + DurationText(bMs - aMs);
    for (std::size_t q : plot.ShownInOrder()) {
        // B minus A, like the time difference above, so a fall from A to B comes out negative.
        const double d = ValueOf(atB, q) - ValueOf(atA, q);
        deltas += kGap + QStringLiteral("Δ") + MarkedName(q, plot) + QLatin1Char(' ') +
                  (d > 0 ? QStringLiteral("+") : QString()) + Number(d, DecimalsOf(q)) +
                  QLatin1Char(' ') + UnitOf(q);
    }
    return CursorText('A', aMs, atA, plot) + QLatin1Char('\n') + CursorText('B', bMs, atB, plot) +
           QLatin1Char('\n') + deltas + QLatin1Char('\n') + ExtremesText(span, plot) + QLatin1Char('\n') +
           IntegralsText(span);
}

QString ShownSpanText(const SpanStatistics& span, const CurvePlot& plot) {
    // Two spaces, one short of kGap, keep the heading in one part with the first quantity.
    return QStringLiteral("所示范围  ") + ExtremesText(span, plot) + kGap + IntegralsText(span);
}

QString DurationText(std::int64_t ms) {
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    ms = std::llabs(ms);
    // 599,900 ms gives "599.9 s", while 600,000 gives "0:10:00" and 3,725,000 gives "1:02:05";
    // from ten minutes on, the fraction of a second is dropped.
    if (ms < 600'000) return sign + Number(static_cast<double>(ms) / 1000, 1) + QStringLiteral(" s");
    const std::int64_t s = ms / 1000;
    return sign + QStringLiteral("%1:%2:%3")
                      .arg(s / 3600)
                      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace pelmora
