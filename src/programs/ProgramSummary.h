#pragma once

// The words at the end of a program, for a person and as JSON: why it stopped, the totals,
// each step with its start, end, end reason, charge and energy, and every internal
// resistance with the state of charge it was measured at.

#include <optional>
#include <string>
#include <vector>

#include "archive/PassLimits.h"
#include "programs/ProgramSequencer.h"
#include "programs/ProgramTally.h"

namespace pelmora::ctl {

// A pulse that found a resistance or its bound; the state of charge when the capacity is known.
struct ResistanceAt {
    const StepRecord* step;
    std::optional<double> ohms;  // none: below resolution
    double uncertaintyOhms;
    std::optional<double> belowOhms;
    double drawnAmpHours;  // before the pulse
    std::optional<double> stateOfChargePercent;
};

// The state of charge against the rated capacity; unknown without it.
std::vector<ResistanceAt> Resistances(const std::vector<StepRecord>& steps,
                                      const std::optional<double>& ratedAmpHours);

std::string ProgramSummaryText(const std::vector<StepRecord>& steps, const ProgramTally& tally,
                               const std::optional<double>& ratedAmpHours,
                               const std::string& stopped);
// The verdict's lines under their heading, for the end of the summary; nothing without limits.
std::string VerdictSummaryText(const PassVerdict& verdict);
std::string ProgramSummaryJson(const std::vector<StepRecord>& steps, const ProgramTally& tally,
                               const std::optional<double>& ratedAmpHours,
                               const std::string& stopped, int status);

}  // namespace pelmora::ctl
