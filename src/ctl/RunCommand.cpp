#include <cstdio>

#include "archive/PassLimits.h"
#include "ctl/ArchiveRecording.h"
#include "ctl/OptionValues.h"
#include "ctl/Subcommands.h"
#include "plot/DischargePlot.h"
#include "programs/BdfRunRecord.h"
#include "master/StopSignals.h"
#include "programs/MasterLoad.h"
#include "programs/ProgramFile.h"
#include "programs/ProgramPlot.h"
#include "programs/ProgramRun.h"
#include "programs/ProgramSummary.h"
#include "records/NumberText.h"
#include "records/SmallFile.h"
#include "records/RowSink.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    throw CtlFailure(ExitStatus::Usage, "run: " + message);
}

}  // namespace

void RunTestProgram(const Arguments& args) {
    const std::string programPath = args.operands.at(0);
    const auto csvPath = args.Value("--csv");
    const auto plotPath = args.Value("--plot");
    const auto summaryPath = args.Value("--summary");
    if (plotPath && !IsPlotFileName(*plotPath)) Refuse("--plot needs a name ending in .svg or .png");
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    // The whole program is checked before the port is opened.
    const Program program = ReadProgramFile(programPath);
    const std::string programText = ReadSmallFile(programPath);
    try {
        (void)PassLimitsOf(programText);
    } catch (const CtlFailure& failure) {
        Refuse(programPath + ": " + failure.what());
    }
    CheckWritable(plotPath);
    CheckWritable(summaryPath);
    const auto archive = StartArchive(
        args, {"run", programText, program.capacityAh,
               program.guards.cutoffVolts, device, unit});

    StopSignals stops;
    BdfRunRecord record(csvPath);
    if (archive) record.Feed(*archive);
    LoadSession session(DeviceNameFrom(args));
    MasterLoad load(session, unit);
    StatusLine status(StderrIsTerminal());
    const RunOptions options{.force = args.Has("--force"),
                             .startEvent = ProgramStartText(program)};
    const ProgramResult result = RunProgram(load, program, options, stops, record, status);
    const ProgramTally& tally = record.Tally();

    std::optional<CtlFailure> outputFailure;
    const auto failed = [&](const std::optional<std::string>& why) {
        if (why && !outputFailure) outputFailure = CtlFailure(ExitStatus::OutputFailed, *why);
    };
    const std::string summary =
        ProgramSummaryText(result.steps, tally, program.capacityAh, result.stopped);
    failed(FinishArchive(archive.get(), {result.status, result.stopped, tally.AmpHours(),
                                         tally.WattHours(), summary, &result.steps}));
    try {
        WriteOut(stdout, summary);
    } catch (const CtlFailure& failure) {
        if (!outputFailure) outputFailure = failure;
    }
    if (summaryPath) {
        failed(ReplaceWholeFile(*summaryPath,
                         ProgramSummaryJson(result.steps, tally, program.capacityAh,
                                            result.stopped, static_cast<int>(result.status))));
    }
    if (plotPath) failed(SaveProgramPlot(*plotPath, programPath, program, result, tally));
    failed(record.Failure());
    if (result.status != ExitStatus::Done) {
        if (outputFailure) status.Note(outputFailure->what());
        throw CtlFailure(result.status, result.message.value_or(result.stopped));
    }
    if (outputFailure) throw *outputFailure;
}

}  // namespace pelmora::ctl
