#pragma once

// Writing what the chart window holds to files the operator named: every reading as CSV, the
// chart as a picture that stands on its own. A file is written whole or not at all.

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "history/SampleHistory.h"

class QWidget;

namespace pelmora {

// What a picture says around the plot: a title line (the date and the time span), a legend
// of the curves with their units, and below the plot the cursors' readout when set.
struct PictureCaption {
    QString title;
    struct Entry {
        QString text;
        QColor colour;
    };
    std::vector<Entry> legend;
    QString readout;
};

// Each returns why the file could not be written; none when it was.
std::optional<QString> ExportCsv(const SampleHistory& history, const QString& path);
// SVG when path ends in ".svg" in any case, PNG otherwise.
std::optional<QString> ExportPicture(QWidget& chart, const PictureCaption& caption, const QString& path);

}  // namespace pelmora
