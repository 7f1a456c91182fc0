#include "programs/ProgramRun.h"

#include <algorithm>

#include "master/LoadRegisters.h"
#include "master/SetValues.h"
#include "programs/DischargeGuards.h"
#include "programs/LoadSample.h"
#include "programs/OffGuard.h"
#include "programs/RunEnds.h"
#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

constexpr std::chrono::milliseconds kGuardLook{100};

Clock::duration Duration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

ExitStatus StatusOf(Guard guard) {
    return guard == Guard::LinkLost ? ExitStatus::NoAnswer : ExitStatus::GuardStopped;
}

// One program, from the first read to the confirmed off; each part a method of its own.
class Run {
  public:
    Run(ProgramLoad& load, const Program& program, const RunOptions& options, StopSource& stops,
        RunRecord& record, StatusLine& status)
        : load(load),
          program(program),
          options(options),
          stops(stops),
          record(record),
          status(status),
          guards(program.guards),
          sequencer(program) {
        load.SetLinkEvents([this](const LinkRecovery::Event& e) {
            // Guarded again before the return is told.
            if (e.change == LinkRecovery::Change::Back) RearmGuard();
            // The user's to resolve: the load is not where it was.
            if (e.change == LinkRecovery::Change::AnotherDevice) this->status.Note(e.text);
            Event(e.text);
        });
    }
    ~Run() { load.SetLinkEvents({}); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Throws before the first write, nowhere after it.
    ProgramResult Go() {
        const StartState start = ReadBeforeStart(load, options.force);
        // A forced run takes over a live input: its first write already changes what it draws.
        inputOurs = inputOn = start.inputOn;
        record.Begin(start);
        if (const auto signal = stops.WaitUntil(Clock::now())) {
            throw CtlFailure(ExitStatus::Interrupted, "interrupted by " + stops.NameOf(*signal) +
                                                          " before anything was written");
        }
        // Armed before the input can go on, for the ends the run cannot speak for itself.
        guard.emplace(OffGuard::Arm(GuardTarget()));
        try {
            Event(options.startEvent);
            bool ended = !Applied();
            while (!ended) ended = SampledTheEnd();
        } catch (const CtlFailure& failure) {
            Fail(failure.status, failure.what());
        } catch (const std::exception& e) {
            Fail(ExitStatus::OutputFailed, e.what());
        }
        if (inputOurs) {
            EndOff();
        } else {
            NothingSwitchedOn();
        }
        // Either the off is confirmed or stderr says plainly that it is not: the guard is
        // for the ends the run cannot speak for itself.
        if (guard) guard->Disarm();
        status.Clear();
        return result;
    }

  private:
    OffGuardTarget GuardTarget() const {
        return load.GuardTarget(record.EventFilePath(), options.offDeadline);
    }

    // A guard that ended (killed, say) is replaced before anything else; a run that cannot
    // have one must not go on drawing.
    void WatchGuard() {
        if (!guard || guard->Alive()) return;
        guard.reset();
        Event("the off guard ended; arming a new one");
        try {
            guard.emplace(OffGuard::Arm(GuardTarget()));
        } catch (const CtlFailure& failure) {
            guardFailure = CtlFailure(failure.status,
                                      std::string("the off guard ended: ") + failure.what());
        }
    }

    // A device that came back is new descriptors, maybe under a new name: the guard must hold
    // those, and let go of the dead ones so that the old node can go.
    void RearmGuard() {
        if (!guard) return;
        // The new guard stands before the old one leaves: a kill between them finds one.
        OffGuard old = std::move(*guard);
        guard.reset();
        try {
            guard.emplace(OffGuard::Arm(GuardTarget()));
        } catch (const CtlFailure& failure) {
            guardFailure = failure;
        }
        old.Disarm();
    }

    Reading Unread() const {
        Reading reading;
        reading.time = SystemClock::now();
        reading.unit = load.Unit();
        return reading;
    }

    // The run's time starts when its first setting holds.
    double Now() const {
        return startedAt ? std::chrono::duration<double>(Clock::now() - *startedAt).count() : 0;
    }

    Progress ProgressNow() const { return {Now(), record.AmpHours(), record.WattHours()}; }

    // The sequencer's setting on the load, then its time starts. False when the program is
    // over or a stop signal came first.
    bool Applied() {
        if (sequencer.Finished()) {
            Stop(ExitStatus::Done, "the program is done");
            Event(result.stopped);
            return false;
        }
        const Setting want = sequencer.CurrentSetting();
        if (!want.on) {
            if (inputOn) {
                SwitchInputOff();
                SettleLastStep();
            }
        } else {
            // The set value before the mode: a mode that switches over on a live input then
            // draws what was asked, never the value it held before.
            if (!held || held->raw != want.raw || held->mode != want.mode) {
                load.Apply(SetValueWrite(want.mode, want.raw));
            }
            if (!held || held->mode != want.mode) load.Apply(ModeWrite(want.mode));
            held = want;
            // A forced run confirms the live input it took over as its own.
            if (!inputOn || !inputConfirmed) {
                if (Interrupted()) return false;
                SwitchInputOn();
            }
        }
        if (!startedAt) startedAt = Clock::now();
        sequencer.Start(ProgressNow());
        next = Clock::now();
        return true;
    }

    void FollowProfile() {
        const Setting want = sequencer.CurrentSetting();
        load.Apply(SetValueWrite(want.mode, want.raw));
        held = want;
    }

    // The one place the input goes on.
    void SwitchInputOn() {
        inputOurs = true;
        load.Apply(InputWrite(true));
        inputOn = inputConfirmed = true;
        Event("input on confirmed");
    }

    // The one place a rest switches the input off; the end has its own, which retries.
    void SwitchInputOff() {
        load.Apply(InputWrite(false));
        inputOn = false;
        Event("input off confirmed");
    }

    // What was drawn between the last sample and the off belongs to the step that drew it,
    // not to the rest after it.
    void SettleLastStep() {
        const auto after = load.TryReadBlock(RegisterKind::Input);
        const auto* block = std::get_if<RegisterBlock>(&after);
        if (block == nullptr || result.steps.empty()) return;
        record.Settle(CountersOf(MeasurementsOnly(*block)));
        result.steps.back().end.ampHours = record.AmpHours();
        result.steps.back().end.wattHours = record.WattHours();
    }

    bool Interrupted(Clock::time_point deadline = Clock::now()) {
        std::optional<int> signal;
        // The guard is looked at while the run waits, not only once a sample.
        for (auto until = Clock::now(); !signal && !guardFailure; until += kGuardLook) {
            WatchGuard();
            signal = load.WaitUntil(stops, std::min(deadline, until + kGuardLook));
            if (Clock::now() >= deadline) break;
        }
        if (guardFailure) throw *guardFailure;
        if (!signal) return false;
        Stop(ExitStatus::Interrupted, "interrupted by " + stops.NameOf(*signal));
        result.message = result.stopped;
        Event(result.stopped);
        End("interrupted", result.stopped);
        return true;
    }

    // The next sample: an interval after the last, or when the part's time or the time
    // guard's is up, so that the last sample is taken at the time, not after it.
    Clock::time_point NextSample() {
        next = std::max(next + Duration(sequencer.Interval()), Clock::now());
        for (const auto due : {sequencer.Deadline(), program.guards.maxSeconds}) {
            if (due) next = std::min(next, std::max(Clock::now(), *startedAt + Duration(*due)));
        }
        return next;
    }

    // Waits for the next sample and takes it; true when the program is to end.
    bool SampledTheEnd() {
        if (Interrupted(NextSample())) return true;
        // A lost link keeps the program's clock and its guards: the sample has no reading.
        load.Tend();
        // A program whose guard could not follow the device back must not go on drawing.
        if (guardFailure) throw *guardFailure;
        const Reading reading = load.Down() ? Unread() : load.Latest();
        const DischargeSample sample = SampleOf(reading, Now());
        record.Count(sample);
        const ProgramSample fed{sample, record.AmpHours(), record.WattHours()};
        // A guard goes first: it ends the step the sample was taken in, and the program.
        const RunPlace tagged = PlaceNow();
        if (GuardTripped(fed, reading)) return true;
        // The sample's row, and the events it causes, belong to the step it was taken in.
        const Transition transition = sequencer.Feed(fed);
        Row(tagged, reading, sample, transition.ended ? transition.ended->pulse : std::nullopt);
        if (transition.ended) Ended(*transition.ended, tagged);
        for (const std::string& text : transition.events) Event(text);
        // A device that went away may come back within the link grace; the guard decides.
        load.Tend();
        // A profile's next value, and the next step's setting, wait for a device that is away,
        // as a step's own end would.
        valueDue = (valueDue || transition.valueChanged) && !transition.settingChanged;
        if (valueDue && !load.Down()) {
            valueDue = false;
            FollowProfile();
        }
        settingDue = settingDue || transition.settingChanged;
        if (!settingDue || (load.Down() && !sequencer.Finished())) return false;
        settingDue = false;
        return !Applied();
    }

    bool GuardTripped(const ProgramSample& fed, const Reading& reading) {
        auto trips = guards.Check({fed.sample, fed.ampHours, fed.wattHours});
        // A rest has the input off on purpose.
        if (!inputOn) {
            std::erase_if(trips, [](const GuardTrip& t) { return t.guard == Guard::InputOff; });
        }
        if (trips.empty()) return false;
        Row(PlaceNow(), reading, fed.sample, std::nullopt);
        for (const GuardTrip& trip : trips) Event("guard: " + trip.why);
        const GuardTrip& first = trips.front();
        const std::string_view name = GuardName(first.guard, options.guardNaming);
        const std::string named = name.empty() ? first.why : std::string(name) + ": " + first.why;
        if (options.plannedEnd == first.guard) {
            Stop(ExitStatus::Done, first.why);
        } else {
            Stop(StatusOf(first.guard), name.empty() ? named : "guard " + named);
            result.message =
                load.Device() + ": unit " + std::to_string(load.Unit()) + ": " + result.stopped;
        }
        End("guard", named);
        return true;
    }

    void Ended(const StepRecord& step, const RunPlace& tagged) {
        record.StepEnded(step, tagged);
        result.steps.push_back(step);
    }

    // The running step ends with the program.
    void End(const std::string& key, const std::string& why) {
        const RunPlace tagged = PlaceNow();
        if (auto step = sequencer.Abort(ProgressNow(), key, why)) Ended(*step, tagged);
    }

    RunPlace PlaceNow() const {
        return {Now(),
                SystemClock::now(),
                sequencer.CycleCount(),
                sequencer.StepCount(),
                sequencer.StepIndex(),
                record.AmpHours(),
                record.WattHours()};
    }

    // A sample's row carries the step it was taken in, even when it ended that step; the live
    // line shows it once it is written.
    void Row(RunPlace place, const Reading& reading, const DischargeSample& sample,
             const std::optional<PulseResult>& pulse) {
        place.seconds = sample.seconds;
        place.time = reading.time;
        record.Sample(reading, sample, place, pulse);
        status.Show(record.LiveText(sample, place));
        if (record.Failure()) throw CtlFailure(ExitStatus::OutputFailed, *record.Failure());
    }

    void Event(const std::string& text) { record.Event(PlaceNow(), text); }

    void EndOff() {
        const OffResult off =
            SwitchOff(load, OffLimits{.lost = options.offDeadline}, stops);
        if (!off.confirmedAt) {
            const std::string text =
                "the load may still be drawing current: switch it off at the load";
            Event("input off not confirmed: " + text);
            record.Finish(std::nullopt, std::nullopt);
            result.status = ExitStatus::OffNotConfirmed;
            result.message =
                load.Device() + ": " + text + " (the input off was not confirmed in " +
                FixedText(std::chrono::duration<double>(off.limit).count(), 0) + " s, " +
                std::to_string(off.attempts) + " attempts; the last: " + off.lastFailure + ")";
            return;
        }
        inputOn = false;
        Event("input off confirmed");
        const auto after = load.TryReadBlock(RegisterKind::Input);
        const auto* block = std::get_if<RegisterBlock>(&after);
        record.Finish(
            startedAt ? std::chrono::duration<double>(*off.confirmedAt - *startedAt).count() : 0,
            block ? SampleOf(MeasurementsOnly(*block), 0).measured : std::nullopt);
        if (result.message) *result.message += "; the input is off";
    }

    // The input is as it was before the program: off, and nothing to switch off.
    void NothingSwitchedOn() {
        if (result.message) *result.message += "; nothing was switched on";
        Event("nothing was switched on");
        record.Finish(0, std::nullopt);
    }

    void Stop(ExitStatus ending, const std::string& why) {
        result.status = ending;
        result.stopped = why;
    }

    void Fail(ExitStatus failed, const std::string& message) {
        Stop(failed, "error: " + message);
        result.message = message;
        End("error", result.stopped);
        Event(result.stopped);
    }

    ProgramLoad& load;
    const Program& program;
    const RunOptions& options;
    StopSource& stops;
    RunRecord& record;
    StatusLine& status;
    DischargeGuards guards;
    ProgramSequencer sequencer;
    ProgramResult result;
    std::optional<Setting> held;
    bool inputOn = false;
    bool inputConfirmed = false;  // by a write of our own
    bool inputOurs = false;  // the input may be on by our doing: the end must switch it off
    std::optional<OffGuard> guard;
    std::optional<CtlFailure> guardFailure;
    std::optional<Clock::time_point> startedAt;
    Clock::time_point next = Clock::now();
    bool settingDue = false;  // the sequencer moved on while the device was away
    bool valueDue = false;    // a profile's value, likewise
};

}  // namespace

ProgramResult RunProgram(ProgramLoad& load, const Program& program, const RunOptions& options,
                         StopSource& stops, RunRecord& record, StatusLine& status) {
    return Run(load, program, options, stops, record, status).Go();
}

std::string ProgramStartText(const Program& program) {
    const std::size_t n = program.steps.size();
    return "start: " + std::to_string(n) + (n == 1 ? " step" : " steps") + " at the top, cutoff " +
           LimitText(program.guards.cutoffVolts) + " V";
}

}  // namespace pelmora::ctl
