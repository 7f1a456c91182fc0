#pragma once

// The archive's part in discharge and run: the run's facts gathered and its writer started
// before the load is touched (a cell that is not in the archive, or an archive that cannot
// be written, ends the command before then), and the end recorded after the input is off.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/RunWriter.h"
#include "ctl/CommandLine.h"
#include "master/ExitStatus.h"
#include "programs/ProgramSequencer.h"

namespace pelmora::ctl {

// --archive, --no-archive and --cell after a command's own options.
std::vector<OptionDef> WithArchive(std::vector<OptionDef> options);

struct ArchivedRun {
    std::string kind;         // "discharge" or "run"
    std::string programText;  // the program file, or the discharge's plan
    std::optional<double> ratedAmpHours;
    double cutoffVolts = 0;
    std::string device;
    int unit = 1;
};

// None with --no-archive. The rated capacity is the cell's where the program states none.
std::unique_ptr<RunWriter> StartArchive(const Arguments& args, ArchivedRun run);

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

}  // namespace pelmora::ctl
