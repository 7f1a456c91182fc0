/*
 * Looks for a port's link afresh on every call, so a link made or moved in between changes the
 * next answer. The lookups share one search and one fallback name. They differ in whether the link
 * is followed and in what a dangling one yields.
 */
#include "link/PortPath.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "link/PortsDirectory.h"

namespace pelmora {
namespace {

// Expects a number from 1 up, since the tty numbers start at 0: port 3 gives /dev/ttyUSB2.
QString DefaultDevice(int portNumber) {
    return QStringLiteral("/dev/ttyUSB") + QString::number(portNumber - 1);
}

// The link COM<n>, when the ports directory holds one (dangling or not).
std::optional<QFileInfo> PortLink(int portNumber) {
    const QString directory = PortsDirectory();
    if (directory.isEmpty()) return std::nullopt;
    const QFileInfo link(directory + QStringLiteral("/COM") + QString::number(portNumber));
    // exists() follows the link and is false for a dangling one, so isSymLink() is what keeps that
    // case from falling back to the default device.
    if (!link.isSymLink() && !link.exists()) return std::nullopt;
    return link;
}

}  // namespace

QString PortsDirectory() {
    const auto directory = PortsDirectoryOfThisUser();
    return directory ? QFile::decodeName(directory->c_str()) : QString();
}

QString DevicePathForPort(int portNumber) {
    if (const auto link = PortLink(portNumber)) {
        // Resolved, so that every name of one device shares one lock file.
        const QString device = link->canonicalFilePath();
        // The canonical path is empty when the target is missing; the link's own path then stands
        // in.
        return device.isEmpty() ? link->filePath() : device;
    }
    return DefaultDevice(portNumber);
}

QString NameOfPort(int portNumber) {
    if (const auto link = PortLink(portNumber)) return link->filePath();
    return DefaultDevice(portNumber);
}

PortTarget TargetOfPort(int portNumber) {
    const auto link = PortLink(portNumber);
    if (!link) {
        const QString device = DefaultDevice(portNumber);
        return {QString(), device, QFileInfo::exists(device)};
    }
    const QString resolved = link->canonicalFilePath();
    if (!resolved.isEmpty()) return {link->filePath(), resolved, true};
    return {link->filePath(), link->isSymLink() ? link->symLinkTarget() : link->filePath(), false};
}

}  // namespace pelmora
