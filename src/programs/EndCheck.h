#pragma once

// Whether the end conditions of a step or a loop are met, sample by sample. The levels count
// once they hold on so many samples in a row; a sample that could not be read neither counts
// nor breaks a run.

#include <deque>
#include <optional>
#include <string>

#include "programs/DischargeSample.h"
#include "programs/ProgramModel.h"

namespace pelmora::ctl {

// The time and what has been drawn, since the program started.
struct Progress {
    double seconds = 0;
    double ampHours = 0;
    double wattHours = 0;
};

struct ProgramSample {
    DischargeSample sample;  // seconds since the program started
    double ampHours = 0;     // drawn since the program started
    double wattHours = 0;
};

inline Progress ProgressOf(const ProgramSample& s) {
    return {s.sample.seconds, s.ampHours, s.wattHours};
}

struct ConditionMet {
    std::string key;  // the condition's key in the file: "voltage_below"
    std::string why;  // "voltage 10.4 V below 10.5 V on 3 samples"
};

class EndCheck {
  public:
    EndCheck(EndConditions conditions, int levelSamples, Progress start)
        : conditions(conditions), levelSamples(levelSamples), start(start) {}

    std::optional<ConditionMet> Check(const ProgramSample& s);
    // The program's seconds at which the time condition is met.
    std::optional<double> Deadline() const;

  private:
    EndConditions conditions;
    int levelSamples;
    Progress start;
    int below = 0;
    int above = 0;
    int weak = 0;
    int dropped = 0;
    int settled = 0;
    std::optional<double> firstVolts;
    std::deque<std::pair<double, double>> recent;  // seconds and volts, for the rate
};

// The window a rate of change is judged over: long enough for two of the voltage's 0.1 V
// steps at that rate, so that the steps themselves do not pass for a change.
double RateWindowSeconds(double voltsPerSecond);

// What "below" and "above" a level mean for readings in the voltage's 0.1 V steps: the
// effective threshold is half a step beyond the level.
std::string EffectiveBelow(double volts);
std::string EffectiveAbove(double volts);

}  // namespace pelmora::ctl
