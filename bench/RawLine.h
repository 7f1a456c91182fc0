#pragma once

// The reference masters' serial line: raw 8N1 at 9600, non-blocking, nothing left over.

#include <string>

namespace pelmora::bench {

// The descriptor, or -1 with errno set.
int OpenRawLine(const std::string& device);

}  // namespace pelmora::bench
