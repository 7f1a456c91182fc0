#pragma once

// Shell completion of pelmora-ctl, written from the table behind its command line and help,
// so that the two cannot drift apart.

#include <string>

namespace pelmora::ctl {

std::string BashCompletion();
std::string ZshCompletion();

}  // namespace pelmora::ctl
