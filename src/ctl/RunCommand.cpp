/*
 * Carries out a test program on the load, from options to exit status. Everything that can be
 * refused early comes first: options, program text, output paths. Then the archive and the run
 * record are set up, the session is opened and RunProgram does the discharge, feeding the record.
 * Its tally supplies the summary, the verdict, the archive entry and the plot. Failures to write
 * these are collected, so one bad output does not cost the others, and the status of the run
 * itself outranks them.
 */
#include <cstdio>
#include <filesystem>

#include "Version.h"
#include "ctl/ArchiveRecording.h"
#include "ctl/OptionValues.h"
#include "ctl/Subcommands.h"
#include "master/StopSignals.h"
#include "plot/DischargePlot.h"
#include "programs/BdfRunRecord.h"
#include "programs/MasterLoad.h"
#include "programs/ProgramFile.h"
#include "programs/ProgramPlot.h"
#include "programs/ProgramRun.h"
#include "programs/ProgramSummary.h"
#include "records/NumberText.h"
#include "records/RowSink.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    throw CtlFailure(ExitStatus::Usage, "run: " + message);
}

// --csv, or the BDF's own name in the working directory when the institution and the cell
// are given (a cell alone names the run's cell in the archive and the metadata).
std::optional<std::string> CsvPathFrom(const Arguments& args) {
    const auto institution = args.Value("--institution");
    const auto cell = args.Value("--cell");
    // An explicit --csv wins before the other two are looked at, so --institution without --cell
    // is refused only when the name has to be made from them.
    if (const auto csv = args.Value("--csv")) return csv;
    if (!institution) return std::nullopt;
    if (!cell) Refuse("the BDF's file name needs both --institution and --cell");
    // The name is built for the directory "." and filename() then drops the directory part.
    return std::filesystem::path(
               BdfDefaultCsvName(".", *institution, *cell, std::chrono::system_clock::now()))
        .filename()
        .string();
}

BdfMetadata FactsOf(const Arguments& args, const std::string& programPath,
                    const Program& program) {
    BdfMetadata facts;
    facts.softwareVersion = kVersion;
    facts.command = "run";
    facts.plan = programPath;
    facts.programText = program.text;
    facts.ratedCapacityAh = program.capacityAh;
    facts.cutoffVolts = program.guards.cutoffVolts;
    facts.institution = args.Value("--institution");
    facts.cell = args.Value("--cell");
    return facts;
}

}  // namespace

void RunTestProgram(const Arguments& args) {
    const std::string programPath = args.operands.at(0);
    const auto csvPath = CsvPathFrom(args);
    const auto plotPath = args.Value("--plot");
    const auto summaryPath = args.Value("--summary");
    if (plotPath && !IsPlotFileName(*plotPath)) Refuse("--plot needs a name ending in .svg or .png");
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    // The whole program is checked before the port is opened.
    const Program program = ReadProgramFile(programPath);
    // A reference into program, which therefore has to live until the verdict is worked out.
    const std::string& programText = program.text;
    // Called only for its exception. The verdict needs the same text after the run, and a mistake
    // in it should not wait until the discharge is over.
    try {
        (void)PassLimitsOf(programText);
    } catch (const CtlFailure& failure) {
        Refuse(programPath + ": " + failure.what());
    }
    for (const std::string& warning : program.warnings) {
        std::fprintf(stderr, "pelmora-ctl: %s\n", warning.c_str());
    }
    CheckWritable(plotPath);
    CheckWritable(summaryPath);
    // May be null, hence the tests before each use below. Declared ahead of record, which is fed
    // to it, so that it is destroyed later.
    const auto archive = StartArchive(
        args, {"run", programText, program.capacityAh,
               program.guards.cutoffVolts, device, unit});

    StopSignals stops;
    BdfRunRecord record(csvPath, FactsOf(args, programPath, program), program.log);
    if (archive) record.Feed(*archive);
    LoadSession session(DeviceNameFrom(args));
    MasterLoad load(session, unit);
    StatusLine status(StderrIsTerminal());
    RunOptions options;
    options.force = args.Has("--force");
    options.startEvent = ProgramStartText(program);
    const ProgramResult result = RunProgram(load, program, options, stops, record, status);
    // Refers to the tally inside record, so record must outlive the summary and the plot.
    const ProgramTally& tally = record.Tally();
    record.Ended(static_cast<int>(result.status), result.stopped);

    // Keeps the first failure only: if the archive and then the plot fail, the archive's message
    // is reported, yet the plot was still attempted.
    std::optional<CtlFailure> outputFailure;
    const auto failed = [&](const std::optional<std::string>& why) {
        if (why && !outputFailure) outputFailure = CtlFailure(ExitStatus::OutputFailed, *why);
    };
    // The archive's rated capacity goes before the program's, but only for the verdict; the
    // summary is given the program's own figure.
    const auto rated = archive ? archive->Facts().ratedAmpHours : program.capacityAh;
    const std::string summary =
        ProgramSummaryText(result.steps, tally, program.capacityAh, result.stopped) +
        VerdictSummaryText(RunVerdict(programText, tally.AmpHours(), tally.WattHours(), rated,
                                      StepFactsOf(result.steps), true));
    failed(FinishArchive(archive.get(), {result.status, result.stopped, tally.AmpHours(),
                                         tally.WattHours(), summary, &result.steps}));
    // WriteOut reports by throwing, unlike the calls wrapped in failed(). Caught here so that a
    // closed stdout does not prevent the summary file and the plot.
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
    // A run that did not end as Done exits with its own status, and a failed output is then no
    // more than a note. Only after a run that is Done does the output failure set the exit status.
    if (result.status != ExitStatus::Done) {
        if (outputFailure) status.Note(outputFailure->what());
        throw CtlFailure(result.status, result.message.value_or(result.stopped));
    }
    if (outputFailure) throw *outputFailure;
}

}  // namespace pelmora::ctl
