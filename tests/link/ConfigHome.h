#pragma once

// A private XDG_CONFIG_HOME for one test, with the ports directory that maps port numbers to
// devices. The previous value comes back when it goes.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace pelmora::test {

class ConfigHome {
  public:
    ConfigHome();
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    QString Path() const { return dir_.path(); }
    // Makes port n the device at target (the link need not resolve).
    void MapPort(int n, const QString& target) const;

  private:
    QTemporaryDir dir_;
    bool hadValue_;
    QByteArray oldValue_;
};

}  // namespace pelmora::test
