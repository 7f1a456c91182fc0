#pragma once

// A run of the archive as the Battery Data Format's two files: the rows as the run wrote
// them, and beside them what the schema has no column for.

#include <string>
#include <vector>

#include "archive/RunQueries.h"
#include "records/BdfColumns.h"

namespace pelmora::ctl {

// The table of the data points, as the live file was written.
std::string BdfCsvText(const std::vector<ArchiveSample>& rows);
// The metadata as the run last wrote it beside its table; for a run that never wrote any,
// the same file made from the archive's record of it.
std::string BdfMetadataText(const RunDetail& run, const std::vector<ArchiveSample>& rows);

}  // namespace pelmora::ctl
