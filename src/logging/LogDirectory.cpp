#include "logging/LogDirectory.h"

#include <QCoreApplication>
#include <QDir>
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

// The directories the system keeps its programs in are no place for data, even for root, who
// may write there: a console run with sudo from /usr/bin logs to the fallback like any other.
bool IsSystemProgramDirectory(const QString& directory) {
    const QString path = QDir::cleanPath(directory);
    for (const char* top : {"/usr", "/opt", "/bin", "/sbin"}) {
        const QString prefix = QString::fromLatin1(top);
        if (path == prefix || path.startsWith(prefix + QLatin1Char('/'))) return true;
    }
    return false;
}

}  // namespace

QString DailyLogDirectory() {
    return ChooseLogDirectory(QCoreApplication::applicationDirPath());
}

QString ChooseLogDirectory(const QString& preferred) {
    if (!preferred.isEmpty() && !IsSystemProgramDirectory(preferred) &&
        CanCreateFileIn(preferred)) {
        return preferred;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/pelmora");
}

}  // namespace pelmora
