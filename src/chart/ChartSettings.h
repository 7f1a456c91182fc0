#pragma once

// What the chart window remembers between runs: the curves checked (in the order they were
// checked), the time window and the window's place and size. Kept as lines of key=value in
// chart.conf beside the ports directory, replaced whole on every write; a file that cannot be
// read, or a line that makes no sense, leaves the defaults.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "chart/TimeView.h"

namespace pelmora {

struct ChartSettings {
    std::vector<std::size_t> curves;
    std::optional<TimeWindow> window;
    std::optional<QRect> geometry;
    bool operator==(const ChartSettings&) const = default;
};

QByteArray SettingsText(const ChartSettings& settings);
ChartSettings SettingsFromText(const QByteArray& text);

// $XDG_CONFIG_HOME/pelmora/chart.conf (default ~/.config/pelmora/chart.conf); empty when no
// home is known.
QString SettingsPath();

ChartSettings LoadSettings(const QString& path);
// Why the file could not be written; none when it was.
std::optional<QString> SaveSettings(const ChartSettings& settings, const QString& path);

}  // namespace pelmora
