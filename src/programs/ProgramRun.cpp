#include "programs/ProgramRun.h"

#include <algorithm>

#include "master/LoadRegisters.h"
#include "master/SetValues.h"
#include "programs/DischargeGuards.h"
#include "programs/DischargeSummary.h"
#include "programs/LoadSample.h"
#include "programs/OffGuard.h"
#include "programs/RunEnds.h"
#include "programs/SwitchOff.h"
#include "records/BdfColumns.h"
#include "records/NumberText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

Clock::duration Duration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

ExitStatus StatusOf(Guard guard) {
    return guard == Guard::LinkLost ? ExitStatus::NoAnswer : ExitStatus::Done;
}

// One program, from the first read to the confirmed off; each part a method of its own.
class Run {
  public:
    Run(LoadSession& session, int unit, const Program& program, bool force, StopSignals& stops,
        CsvRecordFile& record, StatusLine& status)
        : session(session),
          unit(unit),
          program(program),
          force(force),
          stops(stops),
          record(record),
          status(status),
          guards(program.guards),
          sequencer(program),
          recovery(session, [this](const LinkRecovery::Event& e) {
              Event(e.text);
              if (e.change == LinkRecovery::Change::Back) RearmGuard();
          }) {}

    // Throws before the first write, nowhere after it.
    ProgramResult Go() {
        const StartState start = ReadBeforeStart(session, unit, force);
        // A forced run takes over a live input: its first write already changes what it draws.
        inputOurs = inputOn = start.inputOn;
        result.tally = ProgramTally(start.counters);
        if (const auto signal = stops.WaitUntil(Clock::now())) {
            throw CtlFailure(ExitStatus::Interrupted, std::string("interrupted by ") +
                                                          SignalName(*signal) +
                                                          " before anything was written");
        }
        // Armed before the input can go on, for the ends the run cannot speak for itself; its
        // CSV takes no event row of the guard's, whose columns are not the BDF's.
        guard.emplace(OffGuard::Arm(GuardTarget()));
        try {
            Event("start: " + std::to_string(program.steps.size()) + " steps at the top, cutoff " +
                  LimitText(program.guards.cutoffVolts) + " V");
            startedAt = Clock::now();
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
        if (guard) guard->Disarm();
        status.Clear();
        return result;
    }

  private:
    OffGuardTarget GuardTarget() const {
        return {session.modbus().LineDescriptor(), session.modbus().LockDescriptor(), unit,
                session.device(), std::nullopt};
    }

    // A device that came back is new descriptors: the guard must hold those.
    void RearmGuard() {
        if (!guard) return;
        guard->Disarm();
        guard.reset();
        try {
            guard.emplace(OffGuard::Arm(GuardTarget()));
        } catch (const CtlFailure& failure) {
            guardFailure = failure;
        }
    }

    Reading Unread() const {
        Reading reading;
        reading.time = SystemClock::now();
        reading.unit = unit;
        return reading;
    }

    double Now() const { return std::chrono::duration<double>(Clock::now() - startedAt).count(); }

    Progress ProgressNow() const {
        return {Now(), result.tally.AmpHours(), result.tally.WattHours()};
    }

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
                session.WriteVerified(unit, SetValueWrite(want.mode, want.raw));
            }
            if (!held || held->mode != want.mode) session.WriteVerified(unit, ModeWrite(want.mode));
            held = want;
            if (!inputOn) {
                if (Interrupted()) return false;
                SwitchInputOn();
            }
        }
        sequencer.Start(ProgressNow());
        next = Clock::now();
        return true;
    }

    // The one place the input goes on.
    void SwitchInputOn() {
        inputOurs = true;
        session.WriteVerified(unit, InputWrite(true));
        inputOn = true;
        Event("input on confirmed");
    }

    // The one place a rest switches the input off; the end has its own, which retries.
    void SwitchInputOff() {
        session.WriteVerified(unit, InputWrite(false));
        inputOn = false;
        Event("input off confirmed");
    }

    // What was drawn between the last sample and the off belongs to the step that drew it,
    // not to the rest after it.
    void SettleLastStep() {
        const auto after = session.TryReadBlock(unit, RegisterKind::Input);
        const auto* block = std::get_if<RegisterBlock>(&after);
        if (block == nullptr || result.steps.empty()) return;
        result.tally.AddCounters(CountersOf(MeasurementsOnly(*block)));
        result.steps.back().end.ampHours = result.tally.AmpHours();
        result.steps.back().end.wattHours = result.tally.WattHours();
    }

    bool Interrupted(Clock::time_point deadline = Clock::now()) {
        const auto signal = recovery.WaitUntil(stops, deadline);
        if (!signal) return false;
        Stop(ExitStatus::Interrupted, std::string("interrupted by ") + SignalName(*signal));
        result.message = result.stopped;
        End("interrupted", result.stopped);
        return true;
    }

    // The next sample: an interval after the last, or when the part's time is up.
    Clock::time_point NextSample() {
        next = std::max(next + Duration(sequencer.Interval()), Clock::now());
        if (const auto due = sequencer.Deadline()) {
            next = std::min(next, std::max(Clock::now(), startedAt + Duration(*due)));
        }
        return next;
    }

    // Waits for the next sample and takes it; true when the program is to end.
    bool SampledTheEnd() {
        if (Interrupted(NextSample())) return true;
        // A lost link keeps the program's clock and its guards: the sample has no reading.
        recovery.Tend();
        // A program whose guard could not follow the device back must not go on drawing.
        if (guardFailure) throw *guardFailure;
        const Reading reading = recovery.Down() ? Unread() : session.ReadUnit(unit);
        const DischargeSample sample = SampleOf(reading, Now());
        result.tally.Add(sample);
        const ProgramSample fed{sample, result.tally.AmpHours(), result.tally.WattHours()};
        status.Show(LiveText(sample));
        // A guard goes first: it ends the step the sample was taken in, and the program.
        const BdfRow tagged = RowNow();
        if (GuardTripped(fed, reading)) return true;
        // The sample's row, and the events it causes, belong to the step it was taken in.
        const Transition transition = sequencer.Feed(fed);
        Row(tagged, reading, sample, transition.ended ? transition.ended->pulse : std::nullopt);
        if (transition.ended) Ended(*transition.ended, tagged);
        for (const std::string& text : transition.events) Event(text);
        // A device that went away may come back within the link grace; the guard decides.
        recovery.Tend();
        if (transition.settingChanged) return !Applied();
        return false;
    }

    bool GuardTripped(const ProgramSample& fed, const Reading& reading) {
        auto trips = guards.Check({fed.sample, fed.ampHours, fed.wattHours});
        // A rest has the input off on purpose.
        if (!inputOn) {
            std::erase_if(trips, [](const GuardTrip& t) { return t.guard == Guard::InputOff; });
        }
        if (trips.empty()) return false;
        Row(RowNow(), reading, fed.sample, std::nullopt);
        for (const GuardTrip& trip : trips) Event("guard: " + trip.why);
        Stop(StatusOf(trips.front().guard), trips.front().why);
        if (result.status != ExitStatus::Done) {
            result.message =
                session.device() + ": unit " + std::to_string(unit) + ": " + result.stopped;
        }
        End("guard", "guard: " + trips.front().why);
        return true;
    }

    void Ended(const StepRecord& step, BdfRow tagged) {
        tagged.event = "step " + std::to_string(step.count) + " (" + step.what + ") ends: " + step.why;
        Write(tagged);
        result.steps.push_back(step);
    }

    // The running step ends with the program.
    void End(const std::string& key, const std::string& why) {
        const BdfRow tagged = RowNow();
        if (auto step = sequencer.Abort(ProgressNow(), key, why)) Ended(*step, tagged);
    }

    std::string LiveText(const DischargeSample& sample) const {
        std::string text = "step " + std::to_string(sequencer.StepCount()) + "  ";
        if (sample.measured) {
            const Measured& m = *sample.measured;
            text += FixedText(m.volts, 1) + " V  " + FixedText(m.amps, 2) + " A  ";
        } else {
            text += "no reading  ";
        }
        return text + ElapsedText(sample.seconds) + "  " +
               MilliampHoursText(result.tally.AmpHours()) + "  " +
               WattHoursText(result.tally.WattHours());
    }

    BdfRow RowNow() const {
        BdfRow row;
        row.testSeconds = Now();
        row.time = SystemClock::now();
        row.cycleCount = sequencer.CycleCount();
        row.stepCount = sequencer.StepCount();
        row.stepIndex = sequencer.StepIndex();
        row.dischargedAmpHours = result.tally.AmpHours();
        row.dischargedWattHours = result.tally.WattHours();
        return row;
    }

    // A sample's row carries the step it was taken in, even when it ended that step.
    void Row(BdfRow row, const Reading& reading, const DischargeSample& sample,
             const std::optional<PulseResult>& pulse) {
        row.testSeconds = sample.seconds;
        row.time = reading.time;
        if (sample.measured) {
            row.volts = sample.measured->volts;
            row.dischargeAmps = sample.measured->amps;
            row.temperature1 = sample.measured->temperature1;
            row.temperature2 = sample.measured->temperature2;
        }
        if (pulse) row.ohms = pulse->ohms;
        Write(row);
        if (record.Failure()) throw CtlFailure(ExitStatus::OutputFailed, *record.Failure());
    }

    void Event(const std::string& text) {
        BdfRow row = RowNow();
        row.event = text;
        Write(row);
    }

    void Write(const BdfRow& row) { record.Row(BdfCsvFields(row)); }

    void EndOff() {
        const OffResult off = SwitchOff(session, unit, OffLimits{}, recovery, stops);
        if (!off.confirmedAt) {
            const std::string text =
                "the load may still be drawing current: switch it off at the load";
            Event("input off not confirmed: " + text);
            result.status = ExitStatus::OffNotConfirmed;
            result.message =
                session.device() + ": " + text + " (the input off was not confirmed in " +
                FixedText(std::chrono::duration<double>(off.limit).count(), 0) + " s, " +
                std::to_string(off.attempts) + " attempts; the last: " + off.lastFailure + ")";
            return;
        }
        inputOn = false;
        Event("input off confirmed");
        const auto after = session.TryReadBlock(unit, RegisterKind::Input);
        if (const auto* block = std::get_if<RegisterBlock>(&after)) {
            result.tally.AddCounters(CountersOf(MeasurementsOnly(*block)));
        }
        if (result.message) *result.message += "; the input is off";
    }

    // The input is as it was before the program: off, and nothing to switch off.
    void NothingSwitchedOn() {
        if (result.message) *result.message += "; nothing was switched on";
        Event("nothing was switched on");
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

    LoadSession& session;
    const int unit;
    const Program& program;
    const bool force;
    StopSignals& stops;
    CsvRecordFile& record;
    StatusLine& status;
    DischargeGuards guards;
    ProgramSequencer sequencer;
    ProgramResult result;
    std::optional<Setting> held;
    bool inputOn = false;
    bool inputOurs = false;  // the input may be on by our doing: the end must switch it off
    LinkRecovery recovery;
    std::optional<OffGuard> guard;
    std::optional<CtlFailure> guardFailure;
    Clock::time_point startedAt = Clock::now();
    Clock::time_point next = startedAt;
};

}  // namespace

ProgramResult RunProgram(LoadSession& session, int unit, const Program& program, bool force,
                         StopSignals& stops, CsvRecordFile& record, StatusLine& status) {
    return Run(session, unit, program, force, stops, record, status).Go();
}

}  // namespace pelmora::ctl
