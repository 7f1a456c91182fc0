/*
 * Points XDG_CONFIG_HOME at a temporary directory for the object's lifetime and places symbolic
 * links in it that stand for ports.
 */
#include "ConfigHome.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace pelmora::test {

ConfigHome::ConfigHome()
    : hadValue_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
      oldValue_(qgetenv("XDG_CONFIG_HOME")) {
    // MapPort relies on this directory, since QFile::link creates no parents.
    if (!dir_.isValid() || !QDir(dir_.path()).mkpath(QStringLiteral("pelmora/ports"))) {
        throw std::runtime_error("cannot make a temporary config home");
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
}

ConfigHome::~ConfigHome() {
    // qgetenv returns an empty array for both unset and empty, so the flag tells them apart.
    if (hadValue_) {
        qputenv("XDG_CONFIG_HOME", oldValue_);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

void ConfigHome::MapPort(int n, const QString& target) const {
    const QString link = dir_.path() + QStringLiteral("/pelmora/ports/COM") + QString::number(n);
    if (!QFile::link(target, link)) {
        throw std::runtime_error("cannot make the port link");
    }
}

}  // namespace pelmora::test
