/*
 * Gathers a run's points, step boundaries and resistances, has them drawn to bytes in memory, and
 * replaces the file only once the drawing succeeded.
 */
#include "programs/ProgramPlot.h"

#include "plot/DischargePlot.h"
#include "programs/ProgramSummary.h"
#include "records/NumberText.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

std::optional<std::string> SaveProgramPlot(const std::string& plotPath, const std::string& programPath,
                                           const Program& program, const ProgramResult& result,
                                           const ProgramTally& tally) {
    const DischargePlotData data{
        tally.Points(), program.guards.cutoffVolts, "Program " + programPath,
        FixedText(tally.AmpHours(), 3) + " Ah, " + FixedText(tally.WattHours(), 2) +
            " Wh; " + result.stopped};
    ProgramMarks marks;
    // From 1, since the first step's start divides nothing: three steps give two boundaries, one
    // or none gives none.
    for (std::size_t i = 1; i < result.steps.size(); ++i) {
        marks.boundaries.push_back(result.steps[i].start.seconds);
    }
    marks.resistancesByCharge = !program.capacityAh;
    for (const ResistanceAt& r : Resistances(result.steps, program.capacityAh)) {
        // Placed by percent where a state of charge is known, else by the ampere-hours drawn, so a
        // mark without a percentage is still plotted.
        marks.resistances.push_back({r.stateOfChargePercent.value_or(r.drawnAmpHours), r.ohms,
                                     r.uncertaintyOhms, r.belowOhms});
    }
    const auto bytes = DischargePlotBytes(plotPath, data, marks);
    if (!bytes) return "cannot write " + plotPath + ": the plot could not be drawn";
    return ReplaceWholeFile(plotPath, *bytes);
}

}  // namespace pelmora::ctl
