/*
 * Appends the archive options to a command's own and turns the parsed ones into a RunWriter. The
 * opt-out is settled first, then the location, then the cell, so a usage error is thrown before
 * the run is started in the archive.
 */
#include "ctl/ArchiveRecording.h"

#include "Version.h"
#include "archive/ArchiveConnection.h"

namespace pelmora::ctl {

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
    // Without --archive an empty value is passed on, leaving the choice of location to
    // ArchiveLocationOf.
    const ArchiveLocation location =
        ArchiveLocationOf(args.Has("--archive") ? args.Value("--archive") : std::nullopt);
    std::optional<ArchivedCell> cell;
    if (const auto id = args.Value("--cell")) {
        // This connection serves the lookup only and is destroyed at the end of the block, before
        // the run is started.
        ArchiveConnection archive(location);
        cell = CellNamed(archive, *id);
        if (!cell) {
            throw CtlFailure(ExitStatus::Usage, "--cell " + *id + ": no such cell in " +
                                                    location.shown + " (add it with cells add)");
        }
    }
    // Calls the overload taking a location, not itself; cell is empty when --cell was not given.
    return StartArchive(location, std::string("pelmora-ctl ") + kVersion, std::move(run), cell);
}

}  // namespace pelmora::ctl
