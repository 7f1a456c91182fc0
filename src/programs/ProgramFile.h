#pragma once

// A test program's TOML file read and checked whole before anything is sent: any fault is a
// usage failure "FILE:LINE:COLUMN: what is wrong".

#include <string>
#include <string_view>

#include "programs/ProgramModel.h"

namespace pelmora::ctl {

// Readings closer together than this would outrun the load: a reading takes about 90 ms.
inline constexpr double kShortestSampleSeconds = 0.1;

// Throws CtlFailure(Usage) at the first fault.
Program ProgramFromText(std::string_view text, const std::string& path);
// Also when the file cannot be read.
Program ReadProgramFile(const std::string& path);

}  // namespace pelmora::ctl
