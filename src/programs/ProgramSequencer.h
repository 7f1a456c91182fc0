#pragma once

// The order of a program's steps, decided from samples: which step runs, what the load is to
// hold, and when a step, a part of a pulse or a loop ends. Samples in, transitions out; the
// loop that talks to the load only feeds it and carries out what it says.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "programs/EndCheck.h"
#include "programs/InternalResistance.h"
#include "programs/ProgramModel.h"

namespace pelmora::ctl {

// What the load is to hold: a mode and its set value with the input on, or the input off.
struct Setting {
    bool on = false;
    RegulationMode mode = RegulationMode::CC;
    std::uint16_t raw = 0;
    bool operator==(const Setting&) const = default;
};

// One step as it ran.
struct StepRecord {
    int count = 0;  // steps begun so far, this one included
    int index = 0;  // in the file
    int cycle = 0;  // repeat passes begun so far
    std::string what;
    Progress start;
    Progress end;
    std::string end_key;  // the condition's key, "guard", "interrupted", "error" or "measured"
    std::string why;
    std::optional<PulseResult> pulse;
};

struct Transition {
    std::optional<StepRecord> ended;
    std::vector<std::string> events;  // loops begun and ended, parts of a pulse
    bool settingChanged = false;      // apply CurrentSetting(), then Start()
    bool valueChanged = false;        // a profile's next point: write CurrentSetting()'s value
};

class ProgramSequencer {
  public:
    // Keeps its own copy of the program, which its cursors point into.
    explicit ProgramSequencer(Program program);
    ProgramSequencer(const ProgramSequencer&) = delete;
    ProgramSequencer& operator=(const ProgramSequencer&) = delete;

    bool Finished() const { return frames.empty(); }
    Setting CurrentSetting() const;
    double Interval() const;
    // The program's seconds at which the running part or a loop around it ends by its time.
    std::optional<double> Deadline() const;
    int StepCount() const { return stepCount; }
    int StepIndex() const;
    // Passes of the cycle loop begun: the loop marked cycle = true, or else the outermost
    // loops; 1 before the first.
    int CycleCount() const { return std::max(1, cycle); }

    // The current setting holds from now on.
    void Start(const Progress& at);
    Transition Feed(const ProgramSample& sample);
    // The program ends otherwise: the running step ends with this reason; none when its
    // setting had not been applied yet.
    std::optional<StepRecord> Abort(const Progress& at, const std::string& key,
                                    const std::string& why);

  private:
    struct Frame {
        const std::vector<Step>* steps;
        std::size_t at = 0;
        const Step* loop = nullptr;
        int pass = 0;
        std::optional<EndCheck> check;
    };

    const Step& Current() const { return (*frames.back().steps)[frames.back().at]; }
    void Enter(const Progress& at, std::vector<std::string>& events);
    void Advance(const Progress& at, std::vector<std::string>& events);
    StepRecord Close(const Progress& at, const std::string& key, const std::string& why) const;
    void BeginPass(Frame& frame, std::vector<std::string>& events);
    void FollowProfile(const Progress& now, Transition& t);

    const Program program;
    const Step* cycleLoop = nullptr;  // the loop marked cycle = true, if any
    std::vector<Frame> frames;
    int stepCount = 0;
    int cycle = 0;
    int part = 0;  // of a pulse: 0 at I1, 1 at I2
    std::size_t point = 0;  // of a profile, the one being drawn
    int profilePass = 0;
    // Of a profile: where the running point ends, in the program's seconds.
    std::optional<double> ProfileChange() const;
    bool started = false;
    Progress stepStart;
    Progress partStart;
    std::optional<EndCheck> check;
    std::vector<PulseReading> inPart;  // the last readings of the running part of a pulse
    std::size_t readingsInPart = 0;
    std::optional<PartEnd> firstPart;
};

}  // namespace pelmora::ctl
