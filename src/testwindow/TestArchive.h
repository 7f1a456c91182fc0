#pragma once

// The window's runs in the bench's archive, the one pelmora-ctl records to by default: the
// cells to choose from, and a run's start there (a cell not yet in the archive added with
// its rated capacity) before the load is touched.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveLocation.h"
#include "archive/CellStore.h"
#include "archive/RunWriter.h"
#include "programs/ProgramModel.h"

namespace pelmora {

struct ArchiveCells {
    std::vector<ctl::ArchivedCell> cells;
    std::optional<std::string> failure;  // why there are none to choose from
};

[[nodiscard]] ArchiveCells CellsOfArchive(const ctl::ArchiveLocation& location);

struct TestCell {
    std::string id;  // none given: empty
    double ratedAmpHours = 0;
};

// Throws CtlFailure, with the archive's words, when the archive cannot be opened or written.
[[nodiscard]] std::unique_ptr<ctl::RunWriter> StartTestArchive(
    const ctl::ArchiveLocation& location, const ctl::Program& program, const TestCell& cell,
    const std::string& device, int unit);

}  // namespace pelmora
