#pragma once

// Why a record could not be written, in terms the operator can act on.

#include <string>

namespace pelmora {

enum class LogFault {
    Directory,  // the log's directory could not be made
    Open,       // the file could not be opened or created
    Link,       // a symbolic link stands where the file should be
    Locked,     // another program holds the file locked
    NotAFile,   // something other than a plain file stands at the path
    Write,      // the write failed or fell short
};

struct LogFailure {
    LogFault fault = LogFault::Open;
    int error = 0;  // the errno that told, 0 when none did

    bool operator==(const LogFailure&) const = default;
};

// One line in the window's language, without the path.
std::string DescribeLogFailureZh(const LogFailure& failure);

}  // namespace pelmora
