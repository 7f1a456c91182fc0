#pragma once

// A serial device opened the way the load expects it: locked for this program alone before
// anything of the line is touched, then raw 8N1 at the rate, no flow control, RTS asserted and
// nothing left over from before.

#include <cstdint>
#include <string>
#include <variant>

#include "link/DeviceLock.h"

namespace pelmora {

// The descriptor (non-blocking: reads never wait) or why the device was refused. A rate that
// termios has no code for, 0 among them, is refused with EINVAL.
std::variant<int, OpenFailure> OpenSerialLine(const std::string& path, std::int32_t baudRate);

// Gives up the exclusivity this program set, then closes, which releases the lock.
void CloseSerialLine(int fd);

}  // namespace pelmora
