#pragma once

// Writing what the chart window holds to files the operator named: every sample as CSV, the
// chart as a picture. A file is written whole or not at all.

#include <QString>
#include <optional>

#include "history/SampleHistory.h"

class QWidget;

namespace pelmora {

// Each returns why the file could not be written; none when it was.
std::optional<QString> ExportCsv(const SampleHistory& history, const QString& path);
// SVG when path ends in ".svg", PNG otherwise.
std::optional<QString> ExportPicture(QWidget& chart, const QString& path);

}  // namespace pelmora
