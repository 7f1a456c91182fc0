/*
 * Walks a program's nested steps with a stack of frames, one for the top list and one for each
 * loop being run, and turns samples into transitions. Enter() finds the next step that runs,
 * Start() begins its timing once the load holds the setting, and Feed() judges samples until the
 * step, a pulse's part or a loop ends. After settingChanged the caller applies CurrentSetting()
 * and calls Start() again; until then Feed() returns an empty transition. An empty stack means the
 * program is over.
 */
#include "programs/ProgramSequencer.h"

#include <algorithm>

#include "master/SetValues.h"
#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

std::string ReadingText(const std::optional<PartEnd>& r) {
    if (!r) return "no reading";
    return FixedText(r->volts, 2) + " V at " + FixedText(r->amps, 2) + " A (the mean of " +
           std::to_string(r->readings) + " readings)";
}

}  // namespace

namespace {

// Searches depth first in file order, so a marked loop wins over one marked inside its body. The
// result points into the steps given.
const Step* MarkedCycleLoop(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* repeat = std::get_if<RepeatStep>(&step.what)) {
            if (repeat->cycle) return &step;
            if (const Step* inner = MarkedCycleLoop(repeat->body)) return inner;
        }
    }
    return nullptr;
}

}  // namespace

ProgramSequencer::ProgramSequencer(Program program) : program(std::move(program)) {
    // The cursors must point into the member; the parameter of the same name has been moved from
    // by now.
    const Program& p = this->program;
    cycleLoop = MarkedCycleLoop(p.steps);
    frames.push_back({&p.steps, 0, nullptr, 0, std::nullopt});
    std::vector<std::string> events;
    Enter({}, events);
}

Setting ProgramSequencer::CurrentSetting() const {
    if (Finished()) return {};
    const Step& step = Current();
    if (const auto* load = std::get_if<LoadStep>(&step.what)) return {true, load->mode, load->raw};
    if (const auto* pulse = std::get_if<PulseStep>(&step.what)) {
        return {true, RegulationMode::CC, part == 0 ? pulse->i1Raw : pulse->i2Raw};
    }
    if (const auto* profile = std::get_if<ProfileStep>(&step.what)) {
        return {true, profile->mode, profile->points[point].raw};
    }
    return {};
}

double ProgramSequencer::Interval() const {
    return Finished() ? 1.0 : Current().intervalSeconds;
}

int ProgramSequencer::StepIndex() const {
    return Finished() ? 0 : Current().index;
}

// With points at 0, 10 and 30 s and a period of 30 s, point 1 in the second pass of a step begun
// at 100 s ends at 100 + 30 + 30 = 160 s. The point after the cursor exists because
// FollowProfile() stops one short of the last.
std::optional<double> ProgramSequencer::ProfileChange() const {
    if (Finished() || !started) return std::nullopt;
    const auto* profile = std::get_if<ProfileStep>(&Current().what);
    if (profile == nullptr) return std::nullopt;
    return stepStart.seconds + profilePass * profile->Period() + profile->points[point + 1].seconds;
}

std::optional<double> ProgramSequencer::Deadline() const {
    std::optional<double> earliest = started && check ? check->Deadline() : std::nullopt;
    if (const auto change = ProfileChange(); change && (!earliest || *change < *earliest)) {
        earliest = change;
    }
    for (const Frame& frame : frames) {
        const auto due = frame.check ? frame.check->Deadline() : std::nullopt;
        if (due && (!earliest || *due < *earliest)) earliest = due;
    }
    return earliest;
}

// Without a marked loop, an outer loop of 2 passes around an inner one of 3 counts 2 cycles; with
// the inner one marked, the count goes to 6.
void ProgramSequencer::BeginPass(Frame& frame, std::vector<std::string>& events) {
    ++frame.pass;
    // The frame is the innermost: a loop at the top is the second frame.
    if (cycleLoop ? frame.loop == cycleLoop : frames.size() == 2) ++cycle;
    const auto& repeat = std::get<RepeatStep>(frame.loop->what);
    events.push_back("repeat: pass " + std::to_string(frame.pass) +
                     (repeat.times ? " of " + std::to_string(*repeat.times) : "") + ", cycle " +
                     std::to_string(CycleCount()));
}

// From the step at the cursor to the first one that runs: into loops, and out of those whose
// passes are done. No frame left: the program is over.
void ProgramSequencer::Enter(const Progress& at, std::vector<std::string>& events) {
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.at >= frame.steps->size()) {
            if (frame.loop == nullptr) {
                frames.pop_back();
                return;
            }
            // A pass is counted as it begins, so with times = 3 the body restarts after passes 1
            // and 2 and the loop ends after 3. Without times it goes on until a condition or
            // Abort() ends it.
            const auto& repeat = std::get<RepeatStep>(frame.loop->what);
            if (!repeat.times || frame.pass < *repeat.times) {
                frame.at = 0;
                BeginPass(frame, events);
                continue;
            }
            events.push_back("repeat ends after " + std::to_string(frame.pass) + " passes");
            frames.pop_back();
            // The parent's cursor still stands on the loop's step; it must move past it, or the
            // loop would be entered again.
            ++frames.back().at;
            continue;
        }
        const Step& step = (*frame.steps)[frame.at];
        if (const auto* repeat = std::get_if<RepeatStep>(&step.what)) {
            // Made once on entry, so the loop's conditions run on across its passes; an inner loop
            // gets a new check when the outer one comes round to it.
            std::optional<EndCheck> loopCheck;
            if (step.until.Any()) loopCheck.emplace(step.until, program.guards.cutoffSamples, at);
            frames.push_back({&repeat->body, 0, &step, 0, loopCheck});
            BeginPass(frames.back(), events);
            continue;
        }
        ++stepCount;
        part = 0;
        point = 0;
        profilePass = 0;
        // Feed() ignores samples until Start(), so readings taken under the old setting do not
        // count for the new step.
        started = false;
        check.reset();
        firstPart.reset();
        inPart.clear();
        readingsInPart = 0;
        return;
    }
}

void ProgramSequencer::Advance(const Progress& at, std::vector<std::string>& events) {
    ++frames.back().at;
    Enter(at, events);
}

void ProgramSequencer::Start(const Progress& at) {
    if (Finished()) return;
    const Step& step = Current();
    EndConditions conditions = step.until;
    if (const auto* pulse = std::get_if<PulseStep>(&step.what)) {
        conditions = {};
        conditions.seconds = part == 0 ? pulse->t1 : pulse->t2;
    }
    // The second part keeps the step's start, so a pulse's record spans both currents.
    if (part == 0) stepStart = at;
    partStart = at;
    check.emplace(conditions, program.guards.cutoffSamples, at);
    inPart.clear();
    readingsInPart = 0;
    started = true;
}

// Reads the step at the cursor, so it must be called before the cursor moves or the frames are
// dropped.
StepRecord ProgramSequencer::Close(const Progress& at, const std::string& key,
                                   const std::string& why) const {
    return {stepCount, Current().index, CycleCount(), StepText(Current()), stepStart, at, key, why,
            std::nullopt};
}

Transition ProgramSequencer::Feed(const ProgramSample& sample) {
    Transition t;
    if (Finished() || !started) return t;
    const Progress now = ProgressOf(sample);
    if (const auto& m = sample.sample.measured) {
        inPart.push_back({m->volts, m->amps, now.seconds - partStart.seconds});
        ++readingsInPart;
        // The oldest reading goes but readingsInPart keeps counting, so EndOfPart() gets the last
        // readings along with the number taken in the whole part.
        if (inPart.size() > kMostReadingsAtTheEnd) inPart.erase(inPart.begin());
    }
    // Every loop sees every sample, so that its level conditions count their runs; the
    // outermost one met decides where the program goes on.
    std::optional<std::pair<std::size_t, ConditionMet>> loopMet;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (!frames[i].check) continue;
        auto met = frames[i].check->Check(sample);
        if (met && !loopMet) loopMet.emplace(i, *met);
    }
    if (loopMet) {
        t.ended = Close(now, loopMet->second.key, "repeat until: " + loopMet->second.why);
        t.events.push_back("repeat ends: " + loopMet->second.why);
        // Drops the met loop and those inside it. If that loop is at index 1, just the top frame
        // is left, its cursor on the loop's step, and Advance() moves past it.
        frames.resize(loopMet->first);
        Advance(now, t.events);
        t.settingChanged = true;
        return t;
    }
    const auto met = check->Check(sample);
    if (!met) {
        FollowProfile(now, t);
        return t;
    }
    if (std::holds_alternative<PulseStep>(Current().what)) {
        if (part == 0) {
            firstPart = EndOfPart(inPart, readingsInPart);
            part = 1;
            // The second current needs its own Start(), so that t2 runs from when it is applied.
            // The step goes on, so there is no record yet.
            started = false;
            t.events.push_back("ir: at the end of the first current " + ReadingText(firstPart));
            t.settingChanged = true;
            return t;
        }
        PulseResult pulse = TwoCurrentResistance(firstPart, EndOfPart(inPart, readingsInPart));
        t.ended = Close(now, "measured", pulse.why);
        t.ended->pulse = std::move(pulse);
    } else {
        t.ended = Close(now, met->key, met->why);
    }
    Advance(now, t.events);
    t.settingChanged = true;
    return t;
}

// A profile's points as their times come; the last one's time ends a pass.
void ProgramSequencer::FollowProfile(const Progress& now, Transition& t) {
    const auto* profile = std::get_if<ProfileStep>(&Current().what);
    if (profile == nullptr) return;
    const std::size_t before = point;
    // A late sample may pass several points at once. The small tolerance keeps rounding in the sum
    // from holding back a change that is due.
    for (auto change = ProfileChange(); change && now.seconds >= *change - 1e-9;
         change = ProfileChange()) {
        // The last point's value is not drawn; its time ends the pass. With three points the
        // cursor goes from 0 to 1, and the next change ends the pass.
        if (point + 2 < profile->points.size()) {
            ++point;
            continue;
        }
        if (!profile->repeat) {
            t.ended = Close(now, "profile", "the profile's end at " +
                                                FixedText(profile->Period(), 1) + " s");
            Advance(now, t.events);
            t.settingChanged = true;
            return;
        }
        ++profilePass;
        point = 0;
    }
    t.valueChanged = point != before || t.valueChanged;
}

std::optional<StepRecord> ProgramSequencer::Abort(const Progress& at, const std::string& key,
                                                  const std::string& why) {
    if (Finished()) return std::nullopt;
    // A step whose setting was never applied did not run.
    const bool ran = started || part > 0;
    std::optional<StepRecord> record;
    if (ran) record = Close(at, key, why);
    // With the frames gone the program is finished, so a second Abort() gives no record.
    frames.clear();
    return record;
}

}  // namespace pelmora::ctl
