#pragma once

// A line from a client as the commands in it: split at ';' (outside quoted strings), each a
// header and its comma-separated parameters.

#include <string>
#include <string_view>
#include <vector>

namespace pelmora::ctl {

struct ProgramUnit {
    std::string header;  // as sent: "MEAS:VOLT?", ":CURR", "*IDN?"
    // After "MEAS:VOLT?;CURR?", the second header also stands for "MEAS:CURR?": a command
    // that does not start at the root (no ':' or '*') continues the previous one's path.
    // Empty when there is no such path.
    std::string continued;
    std::vector<std::string> parameters;  // trimmed; quoted strings keep their quotes
    bool wellFormed = true;               // false: a syntax error, not to be carried out
};

// Empty units (";;", a trailing ';') are left out.
std::vector<ProgramUnit> SplitProgramLine(std::string_view line);

}  // namespace pelmora::ctl
