#pragma once

// A run's part in the archive, for every front end that runs one: its facts gathered and its
// writer started before the load is touched (an archive that cannot be written refuses the
// run then), its end recorded after the input is off, and its verdict against the program's
// [pass].

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/CellStore.h"
#include "archive/PassLimits.h"
#include "archive/RunWriter.h"
#include "master/ExitStatus.h"
#include "programs/ProgramSequencer.h"

namespace pelmora::ctl {

struct ArchivedRun {
    std::string kind;         // "discharge" or "run"
    std::string programText;  // the program file, or the discharge's plan
    std::optional<double> ratedAmpHours;
    double cutoffVolts = 0;
    std::string device;
    int unit = 1;
};

// The run is in the archive when this returns; throws CtlFailure(OutputFailed) when it
// cannot be. The rated capacity is the cell's where the program states none.
// software is what records it: "pelmora-ctl 1.2.0".
[[nodiscard]] std::unique_ptr<RunWriter> StartArchive(const ArchiveLocation& location,
                                                      const std::string& software,
                                                      ArchivedRun run,
                                                      const std::optional<ArchivedCell>& cell);

struct ArchivedEnd {
    ExitStatus status = ExitStatus::Done;
    std::string stopped;
    double ampHours = 0;
    double wattHours = 0;
    std::string summary;
    const std::vector<StepRecord>* steps = nullptr;
};

// Why the end could not be recorded, if it could not.
[[nodiscard]] std::optional<std::string> FinishArchive(RunWriter* writer, const ArchivedEnd& end);

std::vector<StepFacts> StepFactsOf(const std::vector<StepRecord>& steps);

// The run's totals against the program's [pass], as the report judges it: every resistance
// measured, the rated capacity the archive holds. Throws CtlFailure(Usage) for a [pass] that
// cannot be read.
[[nodiscard]] PassVerdict RunVerdict(const std::string& programText, double ampHours,
                                     double wattHours, const std::optional<double>& ratedAmpHours,
                                     const std::vector<StepFacts>& steps, bool ended);

}  // namespace pelmora::ctl
