#include "programs/DischargeRun.h"

#include <algorithm>

#include "master/LoadRegisters.h"
#include "records/NumberText.h"
#include "records/ReadingColumns.h"
#include "master/SetValues.h"
#include "records/Timestamp.h"
#include "programs/CutoffEstimate.h"
#include "programs/DischargeSummary.h"
#include "programs/LoadSample.h"
#include "programs/OffGuard.h"
#include "programs/RunEnds.h"
#include "programs/SwitchOff.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

// The straight line through the last minute of samples estimates the time to the cutoff.
constexpr double kEstimateWindowSeconds = 60;

double SecondsSince(Clock::time_point start, Clock::time_point now) {
    return std::chrono::duration<double>(now - start).count();
}

std::string LimitsText(const GuardLimits& limits) {
    std::string text = ", cutoff after " + std::to_string(limits.cutoffSamples) +
                       (limits.cutoffSamples == 1 ? " sample" : " samples");
    if (limits.maxAmpHours) text += ", at most " + LimitText(*limits.maxAmpHours) + " Ah";
    if (limits.maxWattHours) text += ", at most " + LimitText(*limits.maxWattHours) + " Wh";
    if (limits.maxSeconds) text += ", at most " + LimitText(*limits.maxSeconds) + " s";
    if (limits.maxTemperature) text += ", at most " + LimitText(*limits.maxTemperature) + " °C";
    return text + ", link grace " + LimitText(limits.linkGraceSeconds) + " s";
}

std::string LiveText(const DischargeSample& sample, const DischargeTally& tally,
                     const CutoffEstimate& estimate) {
    std::string text = "no reading";
    if (sample.measured) {
        const Measured& m = *sample.measured;
        text = FixedText(m.volts, 1) + " V  " + FixedText(m.amps, 2) + " A  " +
               FixedText(m.volts * m.amps, 2) + " W";
    }
    text += "  " + ElapsedText(sample.seconds) + "  " + MilliampHoursText(tally.DrawnAmpHours()) +
            "  " + WattHoursText(tally.DrawnWattHours());
    if (const auto left = estimate.SecondsLeft()) {
        text += "  cutoff in " + ElapsedText(*left);
    }
    return text;
}

ExitStatus StatusOf(Guard guard) {
    return guard == Guard::LinkLost ? ExitStatus::NoAnswer : ExitStatus::Done;
}

}  // namespace

std::string PlanText(const DischargePlan& plan) {
    return std::string(SetValueOf(plan.mode).name) + " " + SetValueText(plan.mode, plan.setRaw) +
           " to " + LimitText(plan.limits.cutoffVolts) + " V";
}

namespace {

// One run, from the first read to the confirmed off; each step a method of its own.
class Run {
  public:
    Run(LoadSession& session, int unit, const DischargePlan& plan, StopSignals& stops,
        DischargeRecord& record, StatusLine& status)
        : session(session),
          unit(unit),
          plan(plan),
          stops(stops),
          record(record),
          status(status),
          guards(plan.limits),
          estimate(plan.limits.cutoffVolts, kEstimateWindowSeconds),
          recovery(session, [this](const LinkRecovery::Event& e) {
              Event(e.text);
              if (e.change == LinkRecovery::Change::Back) RearmGuard();
          }) {}

    // Throws before the first write, nowhere after it.
    DischargeResult Go() {
        result.tally = DischargeTally(CountersBeforeStart());
        if (const auto signal = stops.WaitUntil(Clock::now())) {
            throw CtlFailure(ExitStatus::Interrupted, std::string("interrupted by ") +
                                                          SignalName(*signal) +
                                                          " before anything was written");
        }
        guard.emplace(OffGuard::Arm(GuardTarget()));
        try {
            bool ended = !SwitchedOn();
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
        return {session.modbus().LineDescriptor(), session.modbus().LockDescriptor(), unit,
                session.device(), record.EventFilePath()};
    }

    // A device that came back is new descriptors, maybe under a new name: the guard must hold
    // those, and let go of the dead ones so that the old node can go.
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

    // A run whose guard could not follow the device back must not go on drawing current.
    void ThrowIfUnguarded() {
        if (guardFailure) throw *guardFailure;
    }

    Counters CountersBeforeStart() {
        const StartState start = ReadBeforeStart(session, unit, plan.force);
        // A forced run takes over a live input: its first write already changes what it draws.
        inputOurs = start.inputOn;
        return start.counters;
    }

    // The set value before the mode: a mode that switches over on a live input then draws
    // what was asked, never the value it held before. False when a stop signal came first.
    bool SwitchedOn() {
        Event("start: " + PlanText(plan) + LimitsText(plan.limits));
        session.WriteVerified(unit, SetValueWrite(plan.mode, plan.setRaw));
        session.WriteVerified(unit, ModeWrite(plan.mode));
        if (Interrupted()) return false;
        inputOurs = true;
        session.WriteVerified(unit, InputWrite(true));
        onAt = Clock::now();
        next = onAt;
        Event("input on confirmed");
        return true;
    }

    // A stop signal that has come by the deadline ends the run.
    bool Interrupted(Clock::time_point deadline = Clock::now()) {
        const auto signal = recovery.WaitUntil(stops, deadline);
        if (!signal) return false;
        Stop(ExitStatus::Interrupted, std::string("interrupted by ") + SignalName(*signal));
        result.message = result.stopped;
        Event(result.stopped);
        return true;
    }

    // Waits for the next sample and takes it; true when the run is to end.
    bool SampledTheEnd() {
        next = std::max(next + plan.interval, Clock::now());
        // The time guard trips on a sample: the last one is taken at the time, not after it.
        if (plan.limits.maxSeconds) {
            next = std::min(next, onAt + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(*plan.limits.maxSeconds)));
        }
        if (Interrupted(next)) return true;
        // A lost link keeps the run's clock and its guards: the sample has no reading.
        recovery.Tend();
        ThrowIfUnguarded();
        const Reading reading = recovery.Down() ? Unread() : session.ReadUnit(unit);
        const DischargeSample sample = SampleOf(reading, SecondsSince(onAt, Clock::now()));
        DischargeTally& tally = result.tally;
        tally.Add(sample);
        record.Sample(reading, {sample.seconds, tally.DrawnAmpHours(), tally.DrawnWattHours()});
        if (record.Failure()) throw CtlFailure(ExitStatus::OutputFailed, *record.Failure());
        if (sample.measured) estimate.Add(sample.seconds, sample.measured->volts);
        const auto trips = guards.Check({sample, tally.DrawnAmpHours(), tally.DrawnWattHours()});
        for (const GuardTrip& trip : trips) {
            Event("guard: " + trip.why);
        }
        status.Show(LiveText(sample, tally, estimate));
        if (!trips.empty()) {
            Stop(StatusOf(trips.front().guard), trips.front().why);
            if (result.status != ExitStatus::Done) {
                result.message =
                    session.device() + ": unit " + std::to_string(unit) + ": " + result.stopped;
            }
            return true;
        }
        // A device that went away may come back within the link grace; the guard decides.
        recovery.Tend();
        return false;
    }

    void EndOff() {
        const OffLimits limits{.lost = plan.offDeadline};
        const OffResult off = SwitchOff(session, unit, limits, recovery, stops);
        if (!off.confirmedAt) {
            const std::string text =
                "the load may still be drawing current: switch it off at the load";
            Event("input off not confirmed: " + text);
            result.tally.Finish(result.tally.Seconds(), std::nullopt);
            result.status = ExitStatus::OffNotConfirmed;
            result.message =
                session.device() + ": " + text + " (the input off was not confirmed in " +
                FixedText(std::chrono::duration<double>(off.limit).count(), 0) + " s, " +
                std::to_string(off.attempts) + " attempts; the last: " + off.lastFailure + ")";
            return;
        }
        Event("input off confirmed");
        const auto after = session.TryReadBlock(unit, RegisterKind::Input);
        const auto* block = std::get_if<RegisterBlock>(&after);
        result.tally.Finish(
            SecondsSince(onAt, *off.confirmedAt),
            block ? std::optional(CountersOf(MeasurementsOnly(*block))) : std::nullopt);
        if (result.message) *result.message += "; the input is off";
    }

    // The input is as it was before the run: off, and nothing to switch off.
    void NothingSwitchedOn() {
        if (result.message) *result.message += "; nothing was switched on";
        Event("nothing was switched on");
        result.tally.Finish(0, std::nullopt);
    }

    void Stop(ExitStatus ending, const std::string& why) {
        result.status = ending;
        result.stopped = why;
    }

    void Fail(ExitStatus failed, const std::string& message) {
        Stop(failed, "error: " + message);
        result.message = message;
        Event(result.stopped);
    }

    void Event(const std::string& text) { record.Event(SystemClock::now(), text); }

    Reading Unread() const {
        Reading reading;
        reading.time = SystemClock::now();
        reading.unit = unit;
        return reading;
    }

    LoadSession& session;
    const int unit;
    const DischargePlan& plan;
    StopSignals& stops;
    DischargeRecord& record;
    StatusLine& status;
    DischargeGuards guards;
    CutoffEstimate estimate;
    DischargeResult result;
    LinkRecovery recovery;
    Clock::time_point onAt = Clock::now();
    Clock::time_point next = onAt;
    bool inputOurs = false;  // the input may be on by our doing: the end must switch it off
    std::optional<OffGuard> guard;
    std::optional<CtlFailure> guardFailure;
};

}  // namespace

DischargeResult DischargeSequence(LoadSession& session, int unit, const DischargePlan& plan,
                                  StopSignals& stops, DischargeRecord& record, StatusLine& status) {
    return Run(session, unit, plan, stops, record, status).Go();
}

}  // namespace pelmora::ctl
