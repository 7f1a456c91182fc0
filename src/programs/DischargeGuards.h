#pragma once

// The guards that end a discharge: samples in, the guards that tripped out. The loop that
// polls the load only feeds them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/DischargeSample.h"

namespace pelmora::ctl {

enum class Guard { Temperature, Cutoff, Capacity, Energy, Time, InputOff, LinkLost };

// How the user named the guard: by its key in a program's [guards], or by discharge's option.
enum class GuardNaming { ProgramKey, Option };
std::string_view GuardName(Guard guard, GuardNaming naming);

struct GuardLimits {
    double cutoffVolts = 0;
    int cutoffSamples = 3;
    std::optional<double> maxAmpHours;
    std::optional<double> maxWattHours;
    std::optional<double> maxSeconds;
    std::optional<double> maxTemperature;
    double linkGraceSeconds = 5;
};

struct GuardTrip {
    Guard guard;
    std::string why;  // one line: what was seen against which limit
};

// A guard sample: the measured values when the read succeeded, and what has been drawn.
struct GuardInput {
    DischargeSample sample;
    double drawnAmpHours = 0;
    double drawnWattHours = 0;
};

class DischargeGuards {
  public:
    explicit DischargeGuards(GuardLimits limits) : limits(std::move(limits)) {}

    // Every guard that trips on this sample, the most urgent first. A sample that could not
    // be read neither counts towards the cutoff nor breaks a run of low ones.
    std::vector<GuardTrip> Check(const GuardInput& input);


  private:
    GuardLimits limits;
    int lowSamples = 0;
    double lastReadSeconds = 0;
};

}  // namespace pelmora::ctl
