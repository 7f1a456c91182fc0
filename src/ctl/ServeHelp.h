#pragma once

// The paragraphs of serve's help: what it holds, the commands it takes, its errors.

#include <string>

namespace pelmora::ctl {

std::string ServeDetails();

}  // namespace pelmora::ctl
