/*
 * Keeps the chart's curves, time window and geometry as key=value lines in a small text file.
 * SettingsText writes the lines, and SettingsFromText starts from defaults and lets Take replace a
 * setting only when its value is valid. A missing or damaged file therefore still yields settings,
 * while a failed save returns its reason.
 */
#include "chart/ChartSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "history/Quantity.h"
#include "link/PortsDirectory.h"

namespace pelmora {
namespace {

// An empty text gives an empty list, but one bad part rejects the whole: "1,,2" gives nothing,
// since its middle part is no number.
std::optional<std::vector<int>> Numbers(const QByteArray& text) {
    std::vector<int> numbers;
    if (text.isEmpty()) return numbers;
    for (const QByteArray& part : text.split(',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        numbers.push_back(n);
    }
    return numbers;
}

// Changes s only after the value passes its checks, so a bad line leaves the earlier setting in
// place. Unknown keys are ignored, and the last valid line for a key wins.
void Take(ChartSettings& s, const QByteArray& key, const QByteArray& value) {
    const std::optional<std::vector<int>> n = Numbers(value);
    if (!n) return;
    if (key == "curves") {
        std::vector<std::size_t> curves;
        for (int q : *n) {
            const auto known = static_cast<std::size_t>(q);
            if (q < 0 || known >= kQuantities.size()) return;
            // A repeat is dropped and the order kept: with known indexes, "2,0,2" becomes 2, 0.
            if (std::find(curves.begin(), curves.end(), known) == curves.end()) curves.push_back(known);
        }
        s.curves = curves;
    } else if (key == "window" && n->size() == 1 && (*n)[0] >= 0 &&
               (*n)[0] <= static_cast<int>(TimeWindow::All)) {
        s.window = static_cast<TimeWindow>((*n)[0]);
    } else if (key == "geometry" && n->size() == 4 && (*n)[2] > 0 && (*n)[3] > 0) {
        s.geometry = QRect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
    }
}

}  // namespace

QByteArray SettingsText(const ChartSettings& s) {
    // Written even with no curves: "curves=" reads back as an empty list, whereas a file without
    // the line brings back the defaults.
    QByteArray text = "curves=";
    for (std::size_t i = 0; i < s.curves.size(); ++i) {
        text += (i > 0 ? "," : "") + QByteArray::number(static_cast<qulonglong>(s.curves[i]));
    }
    text += '\n';
    if (s.window) text += "window=" + QByteArray::number(static_cast<int>(*s.window)) + '\n';
    if (s.geometry) {
        const QRect& g = *s.geometry;
        text += "geometry=" + QByteArray::number(g.x()) + ',' + QByteArray::number(g.y()) + ',' +
                QByteArray::number(g.width()) + ',' + QByteArray::number(g.height()) + '\n';
    }
    return text;
}

ChartSettings SettingsFromText(const QByteArray& text) {
    ChartSettings s;
    // Without a line that makes sense, the default curves.
    s.curves.assign(kDefaultQuantities.begin(), kDefaultQuantities.end());
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // A line without '=' or with nothing before it is skipped, which also covers the empty
        // piece after the last line break.
        if (eq > 0) Take(s, line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return s;
}

QString SettingsPath() {
    const std::optional<std::filesystem::path> ports = PortsDirectoryOfThisUser();
    if (!ports) return {};
    return QString::fromStdString((ports->parent_path() / "chart.conf").string());
}

ChartSettings LoadSettings(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return SettingsFromText({});
    // Reads at most 64 KiB, so an oversized file cannot fill the memory.
    return SettingsFromText(file.read(64 * 1024));
}

std::optional<QString> SaveSettings(const ChartSettings& settings, const QString& path) {
    if (path.isEmpty()) return QStringLiteral("no home directory");
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return QStringLiteral("cannot make the directory");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // The old file stays until commit, so a failed write leaves the earlier settings intact.
    if (file.write(SettingsText(settings)) < 0) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace pelmora
