#pragma once

// A small file read whole, the size checked first: a file of settings that is larger than
// any such file can be is refused before it is read (a log given by mistake), and so is
// anything that is not a regular file (a FIFO, /dev/zero).

#include <cstddef>
#include <string>

namespace pelmora::ctl {

inline constexpr std::size_t kSmallFileLimit = 64 * 1024;

// Throws CtlFailure(Usage) "cannot read PATH: why" (also "not a regular file") or "PATH is
// larger than 64 KiB".
std::string ReadSmallFile(const std::string& path, std::size_t limit = kSmallFileLimit);

}  // namespace pelmora::ctl
