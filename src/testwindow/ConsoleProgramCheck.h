#pragma once

// A program read for the console: checked as pelmora-ctl run checks it, and then against what
// the console's readings allow, each fault with its line in the text.

#include <optional>
#include <string>
#include <variant>

#include "programs/ProgramModel.h"

namespace pelmora {

// The console reads each block every 1.2 s: no program interval can be shorter and still have
// a reading of its own. A pulse's t2 is held to the interval by the program file's own check,
// and so to this too.
inline constexpr double kConsoleReadingSeconds = 1.2;

struct ProgramFault {
    int line = 0;  // from 1; 0 when the fault has no place (the file could not be read)
    std::string text;
};

std::variant<ctl::Program, ProgramFault> CheckConsoleProgram(const std::string& text,
                                                             const std::string& name);

}  // namespace pelmora
