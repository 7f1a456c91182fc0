#include "ctl/ArchiveRecording.h"

#include <filesystem>
#include <fstream>

#include "Version.h"
#include "archive/ArchiveConnection.h"
#include "archive/CellStore.h"
#include "archive/ProcessIdentity.h"

namespace pelmora::ctl {

namespace {

// The words as the shell would need them again: quoted where they hold more than plain
// characters.
std::string ThisCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string text;
    std::string word;
    while (std::getline(in, word, '\0')) {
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
    const fs::path target = fs::canonical(device, error);
    if (error) return {};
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
    if (step.pulse) {
        facts.ohms = step.pulse->ohms;
        facts.ohmsUncertainty = step.pulse->uncertaintyOhms;
    }
    return facts;
}

}  // namespace

std::vector<OptionDef> WithArchive(std::vector<OptionDef> options) {
    std::vector<OptionDef> archive{
        {"--archive", "PATH|URL",
         "record the run in this archive: an SQLite file, or\n"
         "postgresql://[USER@]HOST[:PORT]/DB (a password only in a passfile)",
         "$XDG_DATA_HOME/pelmora/archive.sqlite"},
        {"--no-archive", "", "do not record the run in an archive"},
        {"--cell", "ID",
         "the cell under test, as added with cells add: in the archive's\n"
         "record and in the BDF's metadata"},
    };
    options.insert(options.end(), archive.begin(), archive.end());
    return options;
}

std::unique_ptr<RunWriter> StartArchive(const Arguments& args, ArchivedRun run) {
    if (args.Has("--no-archive")) {
        if (args.Has("--archive")) {
            throw CtlFailure(ExitStatus::Usage, "--no-archive leaves no archive for --archive");
        }
        return nullptr;
    }
    const ArchiveLocation location =
        ArchiveLocationOf(args.Has("--archive") ? args.Value("--archive") : std::nullopt);
    RunFacts facts{.runId = NewRunId(),
                   .kind = run.kind,
                   .started = std::chrono::system_clock::now(),
                   .startedMonoNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count(),
                   .host = HostName(),
                   .software = std::string("pelmora-ctl ") + kVersion,
                   .commandLine = ThisCommandLine(),
                   .programText = run.programText,
                   .devicePort = run.device,
                   .deviceById = ByIdName(run.device),
                   .unit = run.unit,
                   .cellId = args.Value("--cell"),
                   .ratedAmpHours = run.ratedAmpHours,
                   .cutoffVolts = run.cutoffVolts};
    if (facts.cellId) {
        ArchiveConnection archive(location);
        const auto cell = CellNamed(archive, *facts.cellId);
        if (!cell) {
            throw CtlFailure(ExitStatus::Usage, "--cell " + *facts.cellId +
                                                    ": no such cell in " + location.shown +
                                                    " (add it with cells add)");
        }
        if (!facts.ratedAmpHours) facts.ratedAmpHours = cell->ratedAmpHours;
    }
    return std::make_unique<RunWriter>(location, std::move(facts));
}

std::optional<std::string> FinishArchive(RunWriter* writer, const ArchivedEnd& end) {
    if (writer == nullptr) return std::nullopt;
    RunEnd record{.exitStatus = static_cast<int>(end.status),
                  .endReason = end.stopped,
                  .ampHours = end.ampHours,
                  .wattHours = end.wattHours,
                  .summary = end.summary,
                  .steps = {}};
    if (end.steps != nullptr) {
        for (const StepRecord& step : *end.steps) record.steps.push_back(FactsOf(step));
    }
    return writer->Finish(record);
}

}  // namespace pelmora::ctl
