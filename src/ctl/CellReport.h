#pragma once

// What cells show and cells list --grade print: a cell's runs, fade and state of health, and
// cells sorted into bins by their state of health.

#include <string>
#include <vector>

#include "archive/ArchiveConnection.h"
#include "ctl/CommandLine.h"

namespace pelmora::ctl {

// --grade 95,90,80: descending percentages; CtlFailure(Usage) otherwise.
std::vector<double> GradeLimitsFrom(const Arguments& args);

void ShowCell(ArchiveConnection& archive, const Arguments& args);

// Every cell with a complete run, by bin and then by state of health, highest first.
std::string GradedCellsText(ArchiveConnection& archive, const std::vector<double>& limits);

}  // namespace pelmora::ctl
