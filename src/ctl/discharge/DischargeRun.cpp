/*
 * Runs one discharge from the first look at the load to the confirmed switch-off. It reads the
 * settings and counters, writes the plan, switches the input on, then loops: wait, read, record,
 * add to the tally, ask the guards. A guard, a stop signal or a caught failure ends the loop, and
 * all of these lead to the same switch-off, which can still change the result. The time the input
 * was confirmed on is the zero of all sample times, and the tally, guards and estimate are fed
 * from the same samples.
 */
#include "ctl/discharge/DischargeRun.h"

#include "ctl/LoadRegisters.h"
#include "ctl/NumberText.h"
#include "ctl/ReadingColumns.h"
#include "ctl/SetValues.h"
#include "ctl/Timestamp.h"
#include "ctl/discharge/CutoffEstimate.h"
#include "ctl/discharge/DischargeSummary.h"
#include "ctl/discharge/SwitchOff.h"

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

// The straight line through the last minute of samples estimates the time to the cutoff.
constexpr double kEstimateWindowSeconds = 60;

// Wraps a lone block so that the counters read before and after the run are decoded by the same
// code as those of a full reading.
Reading MeasurementsOnly(const RegisterBlock& block) {
    Reading reading;
    reading.measurements = block;
    return reading;
}

// The load's capacity is divided by 1000 to give ampere-hours, so 1500 becomes 1.5; energy is
// taken as it is. A value that is absent counts as 0.
Counters CountersOf(const Reading& reading) {
    return {MeasuredValue(reading, Measurement::Capacity).value_or(0) / 1000,
            MeasuredValue(reading, Measurement::Energy).value_or(0)};
}

DischargeSample SampleOf(const Reading& reading, double seconds) {
    DischargeSample sample{seconds, std::nullopt};
    // A sample without measurements still carries its time, which the link guard needs to measure
    // the silence.
    if (!reading.measurements) return sample;
    const Counters counters = CountersOf(reading);
    // These values are dereferenced unchecked, which relies on the test for a measurement block
    // above.
    sample.measured = Measured{*MeasuredValue(reading, Measurement::Voltage),
                               *MeasuredValue(reading, Measurement::Current),
                               counters.ampHours,
                               counters.wattHours,
                               *MeasuredValue(reading, Measurement::Temperature1),
                               *MeasuredValue(reading, Measurement::Temperature2),
                               ((*reading.measurements)[kInputRegister] & 0xFF) == kInputOn};
    return sample;
}

double SecondsSince(Clock::time_point start, Clock::time_point now) {
    return std::chrono::duration<double>(now - start).count();
}

// Begins with a comma because it is appended to PlanText in the start event. Optional limits are
// named only when set.
std::string LimitsText(const GuardLimits& limits) {
    std::string text = ", cutoff after " + std::to_string(limits.cutoffSamples) +
                       (limits.cutoffSamples == 1 ? " sample" : " samples");
    if (limits.maxAmpHours) text += ", at most " + LimitText(*limits.maxAmpHours) + " Ah";
    if (limits.maxWattHours) text += ", at most " + LimitText(*limits.maxWattHours) + " Wh";
    if (limits.maxSeconds) text += ", at most " + LimitText(*limits.maxSeconds) + " s";
    if (limits.maxTemperature) text += ", at most " + LimitText(*limits.maxTemperature) + " °C";
    return text + ", link grace " + LimitText(limits.linkGraceSeconds) + " s";
}

// The power is worked out from the voltage and current, so 12 V at 2 A shows 24 W. Without a
// reading, the time and totals are still shown.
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

// Reaching a limit is the normal end of a discharge, and so is an input found off; only a lost
// link counts as a failure.
ExitStatus StatusOf(Guard guard) {
    return guard == Guard::LinkLost ? ExitStatus::NoAnswer : ExitStatus::Done;
}

}  // namespace

std::string PlanText(const DischargePlan& plan) {
    return std::string(SetValueOf(plan.mode).name) + " " + SetValueText(plan.mode, plan.setRaw) +
           " to " + LimitText(plan.limits.cutoffVolts) + " V";
}

// Failures before the try block leave by exception, as nothing has been written yet. From there
// on, they become part of the result, so that control reaches the switch-off.
DischargeResult DischargeSequence(LoadSession& session, int unit, const DischargePlan& plan,
                                  StopSignals& stops, DischargeRecord& record, StatusLine& status) {
    const RegisterBlock settings = session.ReadBlock(unit, RegisterKind::Holding);
    if ((settings[kInputRegister] & 0xFF) == kInputOn && !plan.force) {
        throw CtlFailure(ExitStatus::Usage,
                         session.device() + ": the input of unit " + std::to_string(unit) +
                             " is already on, so something else may be using the load; nothing "
                             "was written: switch it off first, or give --force");
    }
    // The counters are read before anything is written, as the baseline from which the tally
    // starts.
    const Reading before = MeasurementsOnly(session.ReadBlock(unit, RegisterKind::Input));

    DischargeResult result;
    result.tally = DischargeTally(CountersOf(before));
    DischargeTally& tally = result.tally;
    DischargeGuards guards(plan.limits);
    CutoffEstimate estimate(plan.limits.cutoffVolts, kEstimateWindowSeconds);
    // Gives a failure before the input is on a defined start time; it is set again once the input
    // is confirmed on.
    auto onAt = Clock::now();
    const auto fail = [&](ExitStatus failed, const std::string& message) {
        result.status = failed;
        result.stopped = "error: " + message;
        result.message = message;
        record.Event(SystemClock::now(), result.stopped);
    };
    try {
        record.Event(SystemClock::now(), "start: " + PlanText(plan) + LimitsText(plan.limits));
        // The input goes on last: switched on earlier, the load would draw current with whatever
        // value and mode it had before.
        session.WriteVerified(unit, SetValueWrite(plan.mode, plan.setRaw));
        session.WriteVerified(unit, ModeWrite(plan.mode));
        session.WriteVerified(unit, InputWrite(true));
        onAt = Clock::now();
        record.Event(SystemClock::now(), "input on confirmed");
        for (auto next = onAt;;) {
            next += plan.interval;
            // A late round starts at once and the schedule moves with it, so missed rounds do not
            // bunch up. With a 1 s interval, a reading that ends at 2.3 s puts the next at 2.3 s,
            // then 3.3 s.
            if (next < Clock::now()) next = Clock::now();
            if (const auto signal = stops.WaitUntil(next)) {
                result.status = ExitStatus::Interrupted;
                result.stopped = std::string("interrupted by ") + SignalName(*signal);
                result.message = result.stopped;
                record.Event(SystemClock::now(), result.stopped);
                break;
            }
            const Reading reading = session.ReadUnit(unit);
            const DischargeSample sample = SampleOf(reading, SecondsSince(onAt, Clock::now()));
            // Recorded before the guards are asked, so the sample that ends the run is in the
            // record too.
            record.Sample(reading);
            if (record.Failure()) throw CtlFailure(ExitStatus::OutputFailed, *record.Failure());
            // Must come before the guards, which would otherwise judge the drawn totals one sample
            // late.
            tally.Add(sample);
            if (sample.measured) estimate.Add(sample.seconds, sample.measured->volts);
            const auto trips =
                guards.Check({sample, tally.DrawnAmpHours(), tally.DrawnWattHours()});
            // Every trip goes into the record, though only the first sets the status and the stop
            // reason.
            for (const GuardTrip& trip : trips)
                record.Event(SystemClock::now(), "guard: " + trip.why);
            status.Show(LiveText(sample, tally, estimate));
            if (!trips.empty()) {
                result.status = StatusOf(trips.front().guard);
                result.stopped = trips.front().why;
                // A normal end leaves the message empty; the stop reason alone tells it.
                if (result.status != ExitStatus::Done) {
                    result.message = session.device() + ": unit " + std::to_string(unit) + ": " +
                                     trips.front().why;
                }
                break;
            }
            // A device that went away may come back within the link grace; the guard decides.
            session.ReopenIfLost();
        }
    } catch (const CtlFailure& failure) {
        fail(failure.status, failure.what());
    } catch (const std::exception& e) {
        fail(ExitStatus::OutputFailed, e.what());
    }

    // Done even when switching on failed: an unconfirmed write may still have reached the load.
    const OffResult off = SwitchOff(session, unit, kOffConfirmLimit);
    if (off.confirmedAt) {
        record.Event(SystemClock::now(), "input off confirmed");
        // The final counters are a bonus: if this read fails, the tally is finished without them
        // and the run keeps its status.
        const auto after = session.TryReadBlock(unit, RegisterKind::Input);
        const auto* block = std::get_if<RegisterBlock>(&after);
        // The run lasts until the input was confirmed off, not just until the last sample.
        tally.Finish(SecondsSince(onAt, *off.confirmedAt),
                     block ? std::optional(CountersOf(MeasurementsOnly(*block))) : std::nullopt);
        if (result.message && result.status != ExitStatus::Done)
            *result.message += "; the input is off";
    } else {
        const std::string text = "the load may still be drawing current: switch it off at the load";
        record.Event(SystemClock::now(), "input off not confirmed: " + text);
        tally.Finish(tally.Seconds(), std::nullopt);
        // Overrides any earlier status, even a normal end, because a load that may still draw
        // current matters most. The stop reason stays as it was.
        result.status = ExitStatus::OffNotConfirmed;
        result.message = session.device() + ": " + text + " (the input off was not confirmed in " +
                         std::to_string(kOffConfirmLimit.count()) + " s, " +
                         std::to_string(off.attempts) + " attempts; the last: " + off.lastFailure +
                         ")";
    }
    status.Clear();
    return result;
}

}  // namespace pelmora::ctl
