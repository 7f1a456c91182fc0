#pragma once

// The cells a bench tests: each added once with its chemistry and rated capacity.

#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveConnection.h"

namespace pelmora::ctl {

struct ArchivedCell {
    std::string id;
    std::string chemistry;
    double ratedAmpHours = 0;
    std::string note;
    std::string addedUtc;
};

// Throws CtlFailure(Usage) when the cell is there already.
void AddCell(ArchiveConnection& archive, const ArchivedCell& cell);
std::vector<ArchivedCell> Cells(ArchiveConnection& archive);
std::optional<ArchivedCell> CellNamed(ArchiveConnection& archive, const std::string& id);

}  // namespace pelmora::ctl
