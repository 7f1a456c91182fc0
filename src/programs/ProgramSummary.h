#pragma once

// The words at the end of a program, for a person and as JSON: why it stopped, the totals,
// each step with its start, end, end reason, charge and energy, and every internal
// resistance with the state of charge it was measured at.

#include <optional>
#include <string>
#include <vector>

#include "programs/ProgramSequencer.h"
#include "programs/ProgramTally.h"

namespace pelmora::ctl {

struct ResistanceAt {
    const StepRecord* step;
    double ohms;
    double resolutionOhms;
    double drawnAmpHours;  // before the pulse
    double stateOfChargePercent;
};

// The state of charge against the rated capacity when given, else against what the whole
// program drew.
std::vector<ResistanceAt> Resistances(const std::vector<StepRecord>& steps,
                                      const std::optional<double>& ratedAmpHours,
                                      double drawnAmpHours);

std::string ProgramSummaryText(const std::vector<StepRecord>& steps, const ProgramTally& tally,
                               const std::optional<double>& ratedAmpHours,
                               const std::string& stopped);
std::string ProgramSummaryJson(const std::vector<StepRecord>& steps, const ProgramTally& tally,
                               const std::optional<double>& ratedAmpHours,
                               const std::string& stopped, int status);

}  // namespace pelmora::ctl
