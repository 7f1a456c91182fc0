/*
 * Runs the cal subcommand: saving reads the holding registers and writes them to a file, loading
 * is handed on. The checks that need no device come first, and the file is written last, so an
 * exception on the way leaves an existing file untouched.
 */
#include <cstdio>

#include "ctl/CalLoad.h"
#include "records/CalibrationFile.h"
#include "master/LoadSession.h"
#include "ctl/OptionValues.h"
#include "records/RowSink.h"
#include "ctl/Subcommands.h"
#include "records/Timestamp.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

namespace {

void Save(const Arguments& args, const std::string& path) {
    // Both actions share one option table, so the parser lets these through for save too.
    for (const char* option : {"--dry-run", "--force"}) {
        if (args.Has(option)) {
            throw CtlFailure(ExitStatus::Usage, "cal save: " + std::string(option) + " is for cal load");
        }
    }
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    // Tested before the port is opened, so a bad path costs no traffic on the line.
    if (const auto failure = CannotReplace(path)) {
        throw CtlFailure(ExitStatus::OutputFailed, *failure);
    }
    LoadSession session(device);
    CalibrationRecord record;
    record.unit = unit;
    record.time = TimestampSecondsText(std::chrono::system_clock::now());
    record.raw = CalibrationOf(session.ReadBlock(unit, RegisterKind::Holding));
    WriteWholeFile(path, CalibrationJson(record));
    WriteOut(stdout, "unit " + std::to_string(unit) + ": calibration saved to " + path + "\n");
}

}  // namespace

void RunCal(const Arguments& args) {
    // Both operands are read unchecked: the command table asks for exactly 2.
    const std::string& action = args.operands[0];
    const std::string& path = args.operands[1];
    if (action == "save") return Save(args, path);
    if (action == "load") return LoadCalibration(args, path);
    throw CtlFailure(ExitStatus::Usage,
                     "cal: '" + action + "' is not save or load; see pelmora-ctl cal --help");
}

}  // namespace pelmora::ctl
