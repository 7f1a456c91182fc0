#pragma once

// Which process wrote a run, told apart from a later process with the same number and from
// any process before the last boot: so that a run whose writer is gone can be told from one
// that is still being written.

#include <string>

namespace pelmora::ctl {

std::string HostName();
// "BOOT-ID:PID:START-TICKS" of this process.
std::string ThisProcessKey();
// False once the process of the key has ended, or the machine has booted since.
bool ProcessAlive(const std::string& key);

}  // namespace pelmora::ctl
