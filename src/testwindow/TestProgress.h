#pragma once

// What the window says of a running test, from the program and its samples: the steps in
// order, how far the running one is by its end condition, an estimate of the time left, and
// how close each guard is.

#include <optional>
#include <string>
#include <vector>

#include "programs/ProgramModel.h"

namespace pelmora {

// One line of the step list: a step of the file, a loop's body indented under it.
struct StepLine {
    int index = 0;  // the step's number in the file
    int depth = 0;
    std::string text;  // "cc 4.00 A  至 10.5 V"
};
std::vector<StepLine> StepLines(const ctl::Program& program);

// Where the running step stands: its start and the latest sample.
struct StepState {
    const ctl::Step* step = nullptr;
    double startSeconds = 0;
    double startAmpHours = 0;
    std::optional<double> startVolts;
    double seconds = 0;
    double ampHours = 0;
    std::optional<double> volts;
};
// 0..1 by whichever of its end conditions is furthest; nothing when none can be told.
std::optional<double> StepProgress(const StepState& state);
// Seconds until the step's first end is reached at the rate it has drawn so far; nothing when
// that cannot be told.
std::optional<double> StepSecondsLeft(const StepState& state, const std::optional<double>& ratedAh,
                                      double programAmpHours);

const ctl::Step* FindStep(const ctl::Program& program, int index);

// "截止电压 10.0 V: 现 12.4 V, 余 2.4 V" for every guard the program has.
struct GuardReading {
    std::optional<double> volts;
    std::optional<double> hottest;
    double seconds = 0;
    double ampHours = 0;
    double wattHours = 0;
};
std::vector<std::string> GuardLines(const ctl::GuardLimits& limits, const GuardReading& now);

// "1:02:03"
std::string ClockText(double seconds);

}  // namespace pelmora
