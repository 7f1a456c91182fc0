#pragma once

#include <QString>

namespace pelmora {

// The device behind port number n: the link COM<n> in the ports directory
// ($XDG_CONFIG_HOME/pelmora/ports, default ~/.config/pelmora/ports, see PortsDirectory.h) if it
// exists, else /dev/ttyUSB<n-1>. The directory is empty when no home can be found.
QString PortsDirectory();
QString DevicePathForPort(int portNumber);

}  // namespace pelmora
