/*
 * Reads the archive's cells for the operator to choose from and opens a run's record there.
 * Reading turns an archive failure into text beside an empty list, while starting a run lets it
 * through to the caller.
 */
#include "testwindow/TestArchive.h"

#include <filesystem>

#include "Version.h"
#include "archive/ArchiveConnection.h"
#include "master/ExitStatus.h"
#include "programs/ArchivedRun.h"

namespace pelmora {

ArchiveCells CellsOfArchive(const ctl::ArchiveLocation& location) {
    // Looking is no reason to make an archive; the first test makes it.
    std::error_code error;
    // A lookup error also counts as no file, since exists reports through the error code instead
    // of throwing. Other engines go straight to the connection.
    if (location.engine == ctl::ArchiveEngine::Sqlite &&
        !std::filesystem::exists(location.path, error)) {
        return {};
    }
    try {
        ctl::ArchiveConnection archive(location);
        return {ctl::Cells(archive), std::nullopt};
    } catch (const ctl::CtlFailure& failure) {
        return {{}, failure.what()};
    }
}

std::unique_ptr<ctl::RunWriter> StartTestArchive(const ctl::ArchiveLocation& location,
                                                 const ctl::Program& program,
                                                 const TestCell& cell, const std::string& device,
                                                 int unit) {
    std::optional<ctl::ArchivedCell> archived;
    if (!cell.id.empty()) {
        ctl::ArchiveConnection archive(location);
        archived = ctl::CellNamed(archive, cell.id);
        // A cell already archived keeps its own facts; the rated capacity passed in serves only a
        // new one.
        if (!archived) {
            archived = ctl::ArchivedCell{cell.id, "", cell.ratedAmpHours, "", ""};
            ctl::AddCell(archive, *archived);
        }
    }
    return ctl::StartArchive(location, std::string("pelmora-console ") + kVersion,
                             {"run", program.text, program.capacityAh,
                              program.guards.cutoffVolts, device, unit},
                             archived);
}

}  // namespace pelmora
