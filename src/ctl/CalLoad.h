#pragma once

// cal load: the registers of a calibration file written in a fixed order and each verified;
// when one fails, the ones already changed are written back, and what the load holds is
// reported register by register.

#include <string>

#include "ctl/CommandLine.h"

namespace pelmora::ctl {

void LoadCalibration(const Arguments& args, const std::string& path);

}  // namespace pelmora::ctl
