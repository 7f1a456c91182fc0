#pragma once

// A battery test program as it was read from its file and checked: the guards that hold
// throughout, and the steps in order, loops holding steps of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "programs/DischargeGuards.h"
#include "protocol/RegisterMap.h"

namespace pelmora::ctl {

// Where a thing stands in the program's file, for the messages that point at it.
struct SourcePlace {
    int line = 0;
    int column = 0;
};

// What ends a step or a loop: whichever is met first. The levels (voltage, current) count
// only once they hold on the guards' cutoff_samples samples in a row.
struct EndConditions {
    std::optional<double> voltageBelow;
    std::optional<double> voltageAbove;
    std::optional<double> currentBelow;
    std::optional<double> ampHours;
    std::optional<double> wattHours;
    std::optional<double> seconds;
    std::optional<double> temperatureAbove;  // either of the load's own sensors
    std::optional<double> voltageDrop;       // from the step's first reading
    std::optional<double> voltageRateBelow;  // V/s, the voltage settled
    bool Any() const {
        return voltageBelow || voltageAbove || currentBelow || ampHours || wattHours || seconds ||
               temperatureAbove || voltageDrop || voltageRateBelow;
    }
};

// Draw in one of the four modes, the set value in the register's raw steps.
struct LoadStep {
    RegulationMode mode = RegulationMode::CC;
    std::uint16_t raw = 0;
};

// Input off; its time is the step's seconds condition.
struct RestStep {};

// The two-current internal resistance: i1 for t1, then i2 for t2, in constant current.
struct PulseStep {
    std::uint16_t i1Raw = 0;
    std::uint16_t i2Raw = 0;
    double t1 = 10;
    double t2 = 1;
};

// A current or power that follows a file: each point's value from its time (seconds since
// the step began) to the next point's; the last point's time ends a pass. Once, or again
// and again until the step's conditions.
struct ProfilePoint {
    double seconds = 0;
    std::uint16_t raw = 0;
};

struct ProfileStep {
    RegulationMode mode = RegulationMode::CC;
    std::string file;
    std::vector<ProfilePoint> points;
    bool repeat = false;
    double Period() const { return points.back().seconds; }
};

struct Step;

// The body again and again: at most times passes (none: no count), or until its conditions.
struct RepeatStep {
    std::optional<int> times;
    std::vector<Step> body;
    bool cycle = false;  // its passes are the cycles, not those of the outermost loops
};

struct Step {
    int index = 0;  // the step's number in the file; repeats are not numbered
    SourcePlace place;
    std::variant<LoadStep, RestStep, PulseStep, RepeatStep, ProfileStep> what;
    EndConditions until;
    double intervalSeconds = 1;
};

// Which samples become rows: one when any of these is reached since the last row (none
// given: every sample), and always a step's first and last, and a measured resistance's.
struct LogRule {
    std::optional<double> seconds;
    std::optional<double> volts;
    std::optional<double> ampHours;
    bool Any() const { return seconds || volts || ampHours; }
};

struct Program {
    GuardLimits guards;
    LogRule log;
    // The battery's rated charge, for the state of charge; without it, the state of charge is
    // counted against what the whole program drew.
    std::optional<double> capacityAh;
    std::vector<Step> steps;
    std::string text;  // the file as it was read
    // What the file asks that is allowed but unwise: FILE:LINE:COLUMN: warning: ...
    std::vector<std::string> warnings;
};

// "cc 4.00 A", "rest", "ir 2.00 A / 20.00 A", "repeat"
std::string StepText(const Step& step);

}  // namespace pelmora::ctl
