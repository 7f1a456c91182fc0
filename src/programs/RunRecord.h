#pragma once

// What a run writes and counts, apart from the run itself: the rows of its CSV, what it has
// drawn, and its live status line. One run loop drives every command that switches the input
// on; each command's columns, tally and words live behind this.

#include <chrono>
#include <optional>
#include <string>

#include "master/Reading.h"
#include "programs/DischargeSample.h"
#include "programs/DischargeTally.h"
#include "programs/InternalResistance.h"
#include "programs/ProgramSequencer.h"
#include "programs/RunEnds.h"

namespace pelmora::ctl {

// Where the run stands when a row is written.
struct RunPlace {
    double seconds = 0;  // since the first setting held
    std::chrono::system_clock::time_point time;
    int cycleCount = 0;
    int stepCount = 0;
    int stepIndex = 0;
    double ampHours = 0;
    double wattHours = 0;
};

class RunRecord {
  public:
    virtual ~RunRecord() = default;

    // The load before anything was written: the run begins.
    virtual void Begin(const StartState& atStart) = 0;
    // Counts the sample towards what was drawn, which the guards and the steps' ends see.
    virtual void Count(const DischargeSample& sample) = 0;
    virtual double AmpHours() const = 0;
    virtual double WattHours() const = 0;
    // The counters read when a rest switched the input off.
    virtual void Settle(const Counters& now) = 0;
    // The end: the input off confirmed at these seconds with this reading after it, or not
    // confirmed (no seconds), or never switched on by the run (0 seconds, no reading).
    virtual void Finish(const std::optional<double>& offSeconds,
                        const std::optional<Measured>& atEnd) = 0;

    // Never throw: a run that is being ended must go on to switch the input off. After the
    // first failure the file takes nothing more and Failure() says why.
    virtual void Sample(const Reading& reading, const DischargeSample& sample,
                        const RunPlace& place, const std::optional<PulseResult>& pulse) = 0;
    virtual void Event(const RunPlace& place, const std::string& text) = 0;
    virtual void StepEnded(const StepRecord& step, const RunPlace& place) = 0;
    virtual const std::optional<std::string>& Failure() const = 0;
    // The file the off guard may add its own event row to, if the columns allow one.
    virtual std::optional<std::string> EventFilePath() const = 0;

    virtual std::string LiveText(const DischargeSample& sample, const RunPlace& place) const = 0;
};

}  // namespace pelmora::ctl
