#pragma once

// The command line of the virtual load.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "loadsim/Battery.h"
#include "loadsim/FaultInjector.h"
#include "loadsim/Plug.h"
#include "protocol/RegisterMap.h"

namespace pelmora::loadsim {

enum class SourceKind { Battery, Supply };

// A holding register written at start, on one unit or (without a unit) on every unit.
struct Preset {
    std::optional<std::uint8_t> unit;
    int reg = 0;
    std::uint16_t value = 0;
    bool operator==(const Preset&) const = default;
};

struct Options {
    int com = 3;
    // The unit addresses that answer on the line, each its own load.
    std::vector<std::uint8_t> units{1};
    SourceKind source = SourceKind::Battery;
    double supplyVolts = 24.0;
    double supplyAmps = 10.0;
    double batteryAh = 20.0;
    // Of the battery: its chemistry and cells in series, R0 and the RC pair, how full.
    Chemistry chemistry = Chemistry::LeadAcid;
    int cells = 6;
    double r0Ohms = 0.05;
    double r1Ohms = 0;
    double c1Farads = 0;
    double stateOfChargePercent = 100;
    // Simulated seconds per real second.
    double speed = 1.0;
    RegulationMode mode = RegulationMode::CC;
    bool inputOn = false;
    // Applied at start, after mode and input, in order.
    std::vector<Preset> presets;
    double noise = 1.0;
    FaultOptions faults;
    std::optional<double> vanishSeconds;
    // Pulled out after so long plugged in, put back in (as a new device) after so long out.
    std::optional<ReplugPlan> replug;
    // Seconds from start to falling silent, and how long the silence lasts (without an end, it
    // lasts until a SIGUSR1).
    std::optional<double> silentAfterSeconds;
    // The load switches its input off by itself this long after it went on.
    std::optional<double> tripAfterSeconds;
    std::optional<double> silentForSeconds;
    std::optional<std::uint64_t> seed;
    std::string tracePath;
    bool help = false;
    bool version = false;
};

struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The battery the options describe.
BatteryRating BatteryOf(const Options& options);

// Throws OptionError naming the option at fault.
Options ParseOptions(std::span<const std::string_view> args);

extern const char* const kUsage;

}  // namespace pelmora::loadsim
