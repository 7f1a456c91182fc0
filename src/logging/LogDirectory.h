#pragma once

// Where the daily log files go.

#include <QString>

namespace pelmora {

// The executable's directory, or the user's data directory when the program may not write
// beside itself (an installed program).
QString DailyLogDirectory();

// preferred when a file can be created in it and it is none of the system's program
// directories (/usr, /opt, /bin, /sbin and below), otherwise $XDG_DATA_HOME/pelmora
// (~/.local/share/pelmora by default), which the log creates when it first writes there.
QString ChooseLogDirectory(const QString& preferred);

}  // namespace pelmora
