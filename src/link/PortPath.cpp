#include "link/PortPath.h"

#include <QDir>
#include <QFileInfo>

namespace pelmora {

QString PortsDirectory() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/pelmora/ports");
}

QString DevicePathForPort(int portNumber) {
    const QFileInfo link(PortsDirectory() + QStringLiteral("/COM") + QString::number(portNumber));
    if (link.isSymLink() || link.exists()) {
        // Resolved, so that every name of one device shares one lock file.
        const QString device = link.canonicalFilePath();
        return device.isEmpty() ? link.filePath() : device;
    }
    return QStringLiteral("/dev/ttyUSB") + QString::number(portNumber - 1);
}

}  // namespace pelmora
