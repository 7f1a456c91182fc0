#include "chart/ChartExport.h"

#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>

#include "history/SampleCsv.h"

namespace pelmora {
namespace {

std::optional<QString> Commit(QSaveFile& file, bool written) {
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

bool WriteSvg(QWidget& chart, QSaveFile& file) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(chart.size());
    svg.setViewBox(chart.rect());
    svg.setTitle(chart.window()->windowTitle());
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    chart.render(&painter);
    return painter.end();
}

}  // namespace

std::optional<QString> ExportCsv(const SampleHistory& history, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    return Commit(file, WriteCsv(history, file));
}

std::optional<QString> ExportPicture(QWidget& chart, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    return Commit(file, svg ? WriteSvg(chart, file) : chart.grab().save(&file, "PNG"));
}

}  // namespace pelmora
