/*
 * Turns what a front end knows of a run into the records the archive takes, at its start and at
 * its end. StartArchive joins the caller's facts with those it finds itself (a new id, the time,
 * the host, the command line, the adapter's name) and hands back the writer, which the caller
 * keeps and passes to FinishArchive. StepFactsOf converts the sequencer's steps for the end
 * record, and RunVerdict judges such steps, with the totals, against the limits in the program
 * text.
 */
#include "programs/ArchivedRun.h"

#include <filesystem>
#include <fstream>

#include "archive/ProcessIdentity.h"

namespace pelmora::ctl {

namespace {

// The words as the shell would need them again: quoted where they hold more than plain
// characters.
std::string ThisCommandLine() {
    // Linux gives the arguments here with a zero byte after each, which is what getline splits on.
    // If it cannot be read, the result is an empty string.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string text;
    std::string word;
    while (std::getline(in, word, '\0')) {
        // An empty word counts as not plain and comes out as '', since it would otherwise vanish
        // from the line.
        const bool plain = !word.empty() && word.find_first_not_of(
                                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789-_./=:,@%+") == std::string::npos;
        std::string quoted;
        if (plain) {
            quoted = word;
        } else {
            quoted.push_back('\'');
            for (const char c : word) {
                if (c == '\'') {
                    // Nothing can be escaped inside single quotes, so the quote is closed, an
                    // escaped one added and a new one opened: it's becomes 'it'\''s'.
                    quoted.append("'\\''");
                } else {
                    quoted.push_back(c);
                }
            }
            quoted.push_back('\'');
        }
        if (!text.empty()) text += ' ';
        text += quoted;
    }
    return text;
}

// The name udev gives the USB adapter behind the device, if it is one.
std::string ByIdName(const std::string& device) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Both sides are resolved to the real device node, so a device given by a link of its own is
    // matched too.
    const fs::path target = fs::canonical(device, error);
    if (error) return {};
    // Without this directory the iterator starts at its end, and the result is empty like that for
    // a device with no entry.
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error)) {
        if (fs::canonical(entry.path(), error) == target && !error) return entry.path().string();
    }
    return {};
}

StepFacts FactsOf(const StepRecord& step) {
    StepFacts facts{.count = step.count,
                    .index = step.index,
                    .cycle = step.cycle,
                    .what = step.what,
                    .startSeconds = step.start.seconds,
                    .startAmpHours = step.start.ampHours,
                    .startWattHours = step.start.wattHours,
                    .endSeconds = step.end.seconds,
                    .endAmpHours = step.end.ampHours,
                    .endWattHours = step.end.wattHours,
                    .endKey = step.end_key,
                    .why = step.why,
                    .ohms = std::nullopt,
                    .ohmsUncertainty = std::nullopt};
    // Steps without a pulse keep both fields empty, which is not the same as a resistance of 0.
    if (step.pulse) {
        facts.ohms = step.pulse->ohms;
        facts.ohmsUncertainty = step.pulse->uncertaintyOhms;
    }
    return facts;
}

}  // namespace

std::unique_ptr<RunWriter> StartArchive(const ArchiveLocation& location,
                                        const std::string& software, ArchivedRun run,
                                        const std::optional<ArchivedCell>& cell) {
    // The start is taken on two clocks: the system clock gives the date and time but can be set
    // during a run, while the steady clock never goes back and suits measuring durations.
    RunFacts facts{.runId = NewRunId(),
                   .kind = run.kind,
                   .started = std::chrono::system_clock::now(),
                   .startedMonoNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count(),
                   .host = HostName(),
                   .software = software,
                   .commandLine = ThisCommandLine(),
                   .programText = run.programText,
                   .devicePort = run.device,
                   .deviceById = ByIdName(run.device),
                   .unit = run.unit,
                   .cellId = std::nullopt,
                   .ratedAmpHours = run.ratedAmpHours,
                   .cutoffVolts = run.cutoffVolts};
    if (cell) {
        facts.cellId = cell->id;
        // The program's own figure wins: with 1.0 Ah there and 2.5 Ah for the cell, 1.0 is
        // recorded. With neither, it stays empty.
        if (!facts.ratedAmpHours) facts.ratedAmpHours = cell->ratedAmpHours;
    }
    return std::make_unique<RunWriter>(location, std::move(facts));
}

std::optional<std::string> FinishArchive(RunWriter* writer, const ArchivedEnd& end) {
    // No writer means a run that is not archived, which is no failure, so callers need not test
    // for it.
    if (writer == nullptr) return std::nullopt;
    RunEnd record{.exitStatus = static_cast<int>(end.status),
                  .endReason = end.stopped,
                  .ampHours = end.ampHours,
                  .wattHours = end.wattHours,
                  .summary = end.summary,
                  .steps = {}};
    // Without a step list the record keeps its empty one.
    if (end.steps != nullptr) record.steps = StepFactsOf(*end.steps);
    return writer->Finish(record);
}

std::vector<StepFacts> StepFactsOf(const std::vector<StepRecord>& steps) {
    std::vector<StepFacts> facts;
    // One entry for each step, in the same order.
    for (const StepRecord& step : steps) facts.push_back(FactsOf(step));
    return facts;
}

PassVerdict RunVerdict(const std::string& programText, double ampHours, double wattHours,
                       const std::optional<double>& ratedAmpHours,
                       const std::vector<StepFacts>& steps, bool ended) {
    // The resistances start empty and are filled from the steps below. A step without one is
    // skipped and not counted as 0, which would distort the judgement of the others.
    RunFigures figures{ampHours, wattHours, ratedAmpHours, {}};
    for (const StepFacts& s : steps) {
        if (s.ohms) figures.resistances.push_back(*s.ohms);
    }
    return VerdictOf(PassLimitsOf(programText), figures, ended);
}

}  // namespace pelmora::ctl
