/*
 * Maps a port number to a device path, preferring the user's own link over the default name.
 */
#include "link/PortPath.h"

#include <QFile>
#include <QFileInfo>

#include "link/PortsDirectory.h"

namespace pelmora {

QString PortsDirectory() {
    const auto directory = PortsDirectoryOfThisUser();
    return directory ? QFile::decodeName(directory->c_str()) : QString();
}

QString DevicePathForPort(int portNumber) {
    const QString directory = PortsDirectory();
    if (!directory.isEmpty()) {
        const QFileInfo link(directory + QStringLiteral("/COM") + QString::number(portNumber));
        // exists() follows the link and is false for a dangling one; isSymLink() keeps that case
        // here, so its own path is returned instead of another device's.
        if (link.isSymLink() || link.exists()) {
            // Resolved, so that every name of one device shares one lock file.
            const QString device = link.canonicalFilePath();
            return device.isEmpty() ? link.filePath() : device;
        }
    }
    return QStringLiteral("/dev/ttyUSB") + QString::number(portNumber - 1);
}

}  // namespace pelmora
