#pragma once

// A run of the archive as the Battery Data Format's two files: the rows as the run wrote
// them, and beside them what the schema has no column for.

#include <optional>
#include <string>
#include <vector>

#include "archive/CellStore.h"
#include "archive/RunQueries.h"
#include "records/BdfColumns.h"

namespace pelmora::ctl {

std::string BdfCsvText(const std::vector<BdfRow>& rows);
std::string BdfMetadataJson(const RunDetail& run, const std::optional<ArchivedCell>& cell,
                            const std::vector<BdfRow>& rows);

}  // namespace pelmora::ctl
