#pragma once

#include <QString>

namespace pelmora {

// The device behind port number n: the link COM<n> in the ports directory
// ($XDG_CONFIG_HOME/pelmora/ports, default ~/.config/pelmora/ports, see PortsDirectory.h) if it
// exists, else /dev/ttyUSB<n-1>. The directory is empty when no home can be found.
QString PortsDirectory();
QString DevicePathForPort(int portNumber);
// The same name unresolved: the link COM<n> itself when there is one.
QString NameOfPort(int portNumber);

// Where port number n leads right now, for telling the user.
struct PortTarget {
    QString link;    // the link COM<n>; empty when there is none
    QString device;  // what the link points to (resolved where it resolves), or /dev/ttyUSB<n-1>
    bool exists = false;
};
PortTarget TargetOfPort(int portNumber);

}  // namespace pelmora
