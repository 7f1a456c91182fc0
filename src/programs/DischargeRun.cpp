/*
 * Runs a discharge as a program of a single step. DischargeSequence turns the plan into that
 * program and its options, wraps the caller's record in a RunRecord, and lets RunProgram drive
 * both. The wrapper keeps the tally and the cutoff estimate: Begin sets the starting counters,
 * Count feeds the tally, Sample feeds the file and the estimate, and Finish closes the tally
 * before the totals are written. The result takes its tally from the wrapper and its status and
 * texts from the run.
 */
#include "programs/DischargeRun.h"

#include "master/SetValues.h"
#include "programs/CutoffEstimate.h"
#include "programs/DischargeSummary.h"
#include "programs/ProgramRun.h"
#include "programs/RunRecord.h"
#include "records/NumberText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

// The straight line through the last minute of samples estimates the time to the cutoff.
constexpr double kEstimateWindowSeconds = 60;

std::string LimitsText(const GuardLimits& limits) {
    // The cutoff's sample count and the link grace always have a value and are always named; the
    // other limits appear only when set.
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
    // Time, charge and energy are shown without a reading too; the tally then still holds what the
    // earlier readings gave.
    text += "  " + ElapsedText(sample.seconds) + "  " + MilliampHoursText(tally.DrawnAmpHours()) +
            "  " + WattHoursText(tally.DrawnWattHours());
    // Left out while the estimate has no answer, for example while the voltage is not falling.
    if (const auto left = estimate.SecondsLeft()) {
        text += "  cutoff in " + ElapsedText(*left);
    }
    return text;
}

}  // namespace

std::string PlanText(const DischargePlan& plan) {
    return std::string(SetValueOf(plan.mode).name) + " " + SetValueText(plan.mode, plan.setRaw) +
           " to " + LimitText(plan.limits.cutoffVolts) + " V";
}

namespace {

// A discharge writes its own columns and counts with its own tally; being one step, it ends
// by a guard and never rests.
class DischargeRunRecord final : public RunRecord {
  public:
    // Keeps a reference to the record, which must outlive this object.
    DischargeRunRecord(DischargeRecord& record, double cutoffVolts)
        : record(record), estimate(cutoffVolts, kEstimateWindowSeconds) {}

    DischargeTally& Tally() { return tally; }

    void Begin(const StartState& atStart) override {
        // Replaces the whole tally, so that the drawn charge is counted from the counters read
        // before the input went on.
        tally = DischargeTally(atStart.counters);
        record.Begin(atStart.load);
    }
    void Count(const DischargeSample& sample) override { tally.Add(sample); }
    double AmpHours() const override { return tally.DrawnAmpHours(); }
    double WattHours() const override { return tally.DrawnWattHours(); }
    // Nothing to do here: the closing counters enter the tally through Finish.
    void Settle(const Counters& /*now*/) override {}
    void Finish(const std::optional<double>& offSeconds,
                const std::optional<Measured>& atEnd) override {
        // Without a known switch-off time the last sample's time stands in, which adds nothing to
        // the integral. With a last sample of 2 A at 100 s and the input off at 103 s, 6 A·s are
        // added.
        tally.Finish(offSeconds.value_or(tally.Seconds()),
                     atEnd ? std::optional(Counters{atEnd->counterAmpHours,
                                                    atEnd->counterWattHours})
                           : std::nullopt);
        // Comes after the tally's Finish, so the written totals include that last stretch.
        record.Finish(offSeconds, atEnd, tally.DrawnAmpHours(), tally.DrawnWattHours());
    }

    void Sample(const Reading& reading, const DischargeSample& sample, const RunPlace& place,
                const std::optional<PulseResult>& /*pulse*/) override {
        record.Sample(reading, sample, place);
        // Only real readings shape the line; a failed read leaves the estimate as it was.
        if (sample.measured) estimate.Add(sample.seconds, sample.measured->volts);
    }
    void Event(const RunPlace& place, const std::string& text) override {
        record.Event(place, text);
    }
    void StepEnded(const StepRecord& step, const RunPlace& /*place*/) override {
        record.StepEnded(step);
    }
    const std::optional<std::string>& Failure() const override { return record.Failure(); }
    std::optional<std::string> EventFilePath() const override { return record.EventFilePath(); }

    std::string LiveText(const DischargeSample& sample, const RunPlace& /*place*/) const override {
        // The qualified name is needed: inside the class, LiveText alone would find this member
        // and not the free function.
        return pelmora::ctl::LiveText(sample, tally, estimate);
    }

  private:
    DischargeRecord& record;
    DischargeTally tally{Counters{}};
    CutoffEstimate estimate;
};

// One step at the plan's setting that runs until a guard ends it: the cutoff, debounced over
// its samples, or a limit.
Program ProgramOf(const DischargePlan& plan) {
    Program program;
    // The cutoff and the limits are guards of the program, not end conditions of the step.
    program.guards = plan.limits;
    Step step;
    step.index = 1;
    step.what = LoadStep{plan.mode, plan.setRaw};
    // The step takes its interval as a fraction of seconds, so 500 ms becomes 0.5.
    step.intervalSeconds = std::chrono::duration<double>(plan.interval).count();
    program.steps.push_back(step);
    return program;
}

}  // namespace

DischargeResult DischargeSequence(ProgramLoad& load, const DischargePlan& plan, StopSource& stops,
                                  DischargeRecord& record, StatusLine& status) {
    DischargeRunRecord written(record, plan.limits.cutoffVolts);
    // The cutoff is the planned end of a discharge, and guards go by their command line option,
    // such as --cutoff, because the user wrote no program with keys. The deadline is cast
    // explicitly because the steady clock's tick may be coarser than a nanosecond.
    const RunOptions options{
        .force = plan.force,
        .offDeadline = std::chrono::duration_cast<std::chrono::steady_clock::duration>(plan.offDeadline),
        .startEvent = "start: " + PlanText(plan) + LimitsText(plan.limits),
        .plannedEnd = Guard::Cutoff,
        .guardNaming = GuardNaming::Option};
    ProgramResult run = RunProgram(load, ProgramOf(plan), options, stops, written, status);
    // The tally is copied out here, since the wrapper that owns it ends with this function.
    return {run.status, std::move(run.stopped), std::move(run.message), written.Tally()};
}

}  // namespace pelmora::ctl
