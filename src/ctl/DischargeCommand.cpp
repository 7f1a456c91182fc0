/*
 * Turns the arguments of one discharge into a plan, runs it on the load and reports how it ended.
 * PlanFrom and the other option checks come before the LoadSession is made, so a refused option
 * ends the command without a session. DischargeSequence does the run itself; the record, the
 * archive, the summary and the plot take their content from its result and the same plan. Failures
 * leave as CtlFailure, whose ExitStatus tells a bad usage, a failed output and a stopped run
 * apart.
 */
#include <cstdio>

#include "Version.h"
#include "ctl/ArchiveRecording.h"
#include "ctl/OptionValues.h"
#include "records/RowSink.h"
#include "records/WholeFile.h"
#include "master/SetValues.h"
#include "ctl/Subcommands.h"
#include "programs/DischargeRun.h"
#include "master/StopSignals.h"
#include "programs/MasterLoad.h"
#include "programs/ProgramFile.h"
#include "programs/DischargeSummary.h"
#include "plot/DischargePlot.h"

namespace pelmora::ctl {

namespace {

// In seconds, the lower bound handed over for --link-grace.
constexpr double kShortestGrace = 1;

// Never returns, which lets PlanFrom dereference the cutoff right after its test and
// RecordFormatFrom end without a value.
[[noreturn]] void Refuse(const std::string& message) {
    throw CtlFailure(ExitStatus::Usage, "discharge: " + message);
}

// Takes the first option present; AtMostOneOf has run by then, so the order of the table decides
// nothing. Falling out of the loop means that none was given.
void SetValueFrom(const Arguments& args, DischargePlan& plan) {
    AtMostOneOf(args, {"--current", "--power", "--resistance"});
    const std::pair<const char*, RegulationMode> kinds[] = {{"--current", RegulationMode::CC},
                                                            {"--power", RegulationMode::CW},
                                                            {"--resistance", RegulationMode::CR}};
    for (const auto& [option, mode] : kinds) {
        if (const auto value = args.Value(option)) {
            plan.mode = mode;
            plan.setRaw = CheckedSetValue(mode, *value);
            // Tested on the raw setting and not on the typed number, so an input that comes to 0
            // in raw units is refused too.
            if (plan.setRaw == 0) Refuse(std::string(option) + " must be more than 0");
            return;
        }
    }
    Refuse("give one of --current A, --power W or --resistance OHM");
}

DischargePlan PlanFrom(const Arguments& args) {
    DischargePlan plan;
    SetValueFrom(args, plan);
    GuardLimits& limits = plan.limits;
    const auto cutoff = NumberFrom(args, "--cutoff", 0.1, kRatedVolts);
    if (!cutoff) Refuse("--cutoff V is required");
    limits.cutoffVolts = *cutoff;
    // Dereferenced without a test, as are --link-grace and --interval below: these three must
    // yield a value even when the user leaves them out.
    limits.cutoffSamples = static_cast<int>(*WholeFrom(args, "--cutoff-samples", 1, 1000));
    limits.maxAmpHours = NumberFrom(args, "--max-ah", 0.001, 10000);
    limits.maxWattHours = NumberFrom(args, "--max-wh", 0.001, 1000000);
    limits.maxSeconds = SecondsFrom(args, "--max-time", 1);
    limits.maxTemperature = NumberFrom(args, "--max-temp", 1, 150);
    limits.linkGraceSeconds = *SecondsFrom(args, "--link-grace", kShortestGrace);
    plan.interval = Nanoseconds(*SecondsFrom(args, "--interval", kShortestSampleSeconds));
    plan.force = args.Has("--force");
    // Without the option the plan keeps the deadline it was constructed with.
    if (const auto seconds = SecondsFrom(args, "--off-deadline", 1)) {
        plan.offDeadline = Nanoseconds(*seconds);
    }
    return plan;
}

RecordFormat RecordFormatFrom(const Arguments& args) {
    const auto format = args.Value("--csv-format");
    if (!format || *format == "default") return RecordFormat::Readings;
    if (*format == "bdf") return RecordFormat::Bdf;
    Refuse("--csv-format is default or bdf, not '" + *format + "'");
}

// A returned string is the failure in words; an empty result means the plot was written.
std::optional<std::string> SavePlot(const std::string& path, const DischargePlotData& data) {
    const auto bytes = DischargePlotBytes(path, data);
    if (!bytes) return "cannot write " + path + ": the plot could not be drawn";
    return ReplaceWholeFile(path, *bytes);
}

}  // namespace

void RunDischarge(const Arguments& args) {
    // The record format is read here just for its refusal, before the archive is started; its
    // value is used further down.
    const DischargePlan plan = PlanFrom(args);
    (void)RecordFormatFrom(args);
    const auto csvPath = args.Value("--csv");
    const auto plotPath = args.Value("--plot");
    if (plotPath && !IsPlotFileName(*plotPath))
        Refuse("--plot needs a name ending in .svg or .png");
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    // The plot is drawn after the discharge, so its path is checked ahead of the archive and the
    // load.
    CheckWritable(plotPath);
    const auto archive = StartArchive(args, {"discharge", "discharge " + PlanText(plan) + "\n",
                                             std::nullopt, plan.limits.cutoffVolts, device,
                                             unit});

    // The locals from here on are destroyed in reverse order: the load goes before the session it
    // was built on, and the stop signals and the archive outlast both.
    StopSignals stops;
    BdfMetadata facts;
    facts.softwareVersion = kVersion;
    facts.command = "discharge";
    facts.plan = PlanText(plan);
    facts.cutoffVolts = plan.limits.cutoffVolts;
    facts.cell = args.Value("--cell");
    DischargeRecord record(csvPath, RecordFormatFrom(args), facts, archive.get());
    LoadSession session(DeviceNameFrom(args));
    MasterLoad load(session, unit);
    StatusLine status(StderrIsTerminal());
    DischargeResult result = DischargeSequence(load, plan, stops, record, status);
    record.Ended(static_cast<int>(result.status), result.stopped);

    // Held back instead of thrown, so that a failed archive or stdout does not keep the plot from
    // being written.
    std::optional<CtlFailure> outputFailure;
    const std::string summary = SummaryText(result.tally, result.stopped);
    if (const auto failure = FinishArchive(
            archive.get(), {result.status, result.stopped, result.tally.DrawnAmpHours(),
                            result.tally.DrawnWattHours(), summary, nullptr})) {
        outputFailure = CtlFailure(ExitStatus::OutputFailed, *failure);
    }
    try {
        WriteOut(stdout, summary);
    } catch (const CtlFailure& failure) {
        if (!outputFailure) outputFailure = failure;
    }
    if (plotPath) {
        const DischargePlotData data{result.tally.Points(), plan.limits.cutoffVolts,
                                     "Discharge " + PlanText(plan),
                                     SummaryTitle(result.tally, result.stopped)};
        if (const auto failure = SavePlot(*plotPath, data)) {
            outputFailure = CtlFailure(ExitStatus::OutputFailed, *failure);
        }
    }
    // A CSV that failed during the run already ended it with its own words.
    const bool told = result.message && record.Failure() &&
                      result.message->find(*record.Failure()) != std::string::npos;
    if (record.Failure() && !outputFailure && !told) {
        outputFailure = CtlFailure(ExitStatus::OutputFailed, *record.Failure());
    }
    // The run's own status goes before a failed output: a run stopped by a guard with an
    // unwritable plot exits with GuardStopped, and the plot's failure is just noted on the status
    // line.
    if (result.status != ExitStatus::Done) {
        if (outputFailure) status.Note(outputFailure->what());
        throw CtlFailure(result.status, result.message.value_or(result.stopped));
    }
    if (outputFailure) throw *outputFailure;
}

}  // namespace pelmora::ctl
