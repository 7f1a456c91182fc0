#pragma once

// The command line of the virtual load.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loadsim/FaultInjector.h"
#include "protocol/RegisterMap.h"

namespace pelmora::loadsim {

enum class SourceKind { Battery, Supply };

struct Options {
    int com = 3;
    std::uint8_t unit = 1;
    SourceKind source = SourceKind::Battery;
    double supplyVolts = 24.0;
    double supplyAmps = 10.0;
    RegulationMode mode = RegulationMode::CC;
    bool inputOn = false;
    // Holding register writes applied at start, after mode and input, in order.
    std::vector<std::pair<int, std::uint16_t>> presets;
    double noise = 1.0;
    FaultOptions faults;
    std::optional<double> vanishSeconds;
    std::optional<std::uint64_t> seed;
    std::string tracePath;
    bool help = false;
    bool version = false;
};

struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws OptionError naming the option at fault.
Options ParseOptions(std::span<const std::string_view> args);

extern const char* const kUsage;

}  // namespace pelmora::loadsim
