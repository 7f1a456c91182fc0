#include "logging/LogDirectory.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace pelmora {
namespace {

// Permission bits do not tell (root ignores them, read-only mounts and pseudo file systems
// do not show in them): only creating a file does.
bool CanCreateFileIn(const QString& directory) {
    QTemporaryFile probe(directory + QStringLiteral("/.pelmora-XXXXXX"));
    return probe.open();
}

}  // namespace

QString DailyLogDirectory() {
    return ChooseLogDirectory(QCoreApplication::applicationDirPath());
}

QString ChooseLogDirectory(const QString& preferred) {
    if (!preferred.isEmpty() && CanCreateFileIn(preferred)) return preferred;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/pelmora");
}

}  // namespace pelmora
