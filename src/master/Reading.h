#pragma once

// One reading of one unit: both register blocks as the load sent them, each absent when its
// read failed, and why. The measurements of a unit silent to the settings request are not
// asked for: absent with no error of their own.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "master/ModbusMaster.h"

namespace pelmora::ctl {

struct Reading {
    std::chrono::system_clock::time_point time;
    int unit = 1;
    std::optional<RegisterBlock> settings;      // holding registers 0..11
    std::optional<RegisterBlock> measurements;  // input registers 0..11
    std::optional<ExchangeError> settingsError;
    std::optional<ExchangeError> measurementsError;
};

}  // namespace pelmora::ctl
