/*
 * Writes saved calibration values into a load and tries to undo its own writes when one fails.
 * LoadCalibration parses the file and checks its unit, opens the session, reads the present values
 * and prints the differences; a dry run ends there. Otherwise each differing register is written
 * and verified in index order, and a failure makes it write the earlier values back. Three arrays
 * with the same index carry the state: held from before, the wanted values of the record, and
 * known, whose entry is empty where the value is uncertain.
 */
#include "ctl/CalLoad.h"

#include <optional>
#include <vector>

#include "ctl/OptionValues.h"
#include "master/LoadSession.h"
#include "records/CalibrationFile.h"
#include "records/PrintableText.h"
#include "records/RowSink.h"
#include "records/SmallFile.h"

namespace pelmora::ctl {

namespace {

using Known = std::array<std::optional<std::uint16_t>, kCalibrationCount>;

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The index i runs over two parallel tables, so the meanings and the rows must stay in the same
// order.
std::string RegisterName(std::size_t i) {
    return std::string(kCalibrationMeanings[i]) + " (register " +
           std::to_string(kCalibrationRows[i].display.reg) + ")";
}

std::string ChangeLine(std::size_t i, std::uint16_t held, std::uint16_t wanted) {
    std::string line = "  " + Padded(RegisterName(i), 35) + Padded(std::to_string(held), 6);
    line += held == wanted ? "  unchanged" : "  → " + std::to_string(wanted);
    return line + "\n";
}

RegisterWrite CalibrationWrite(std::size_t i, std::uint16_t value) {
    return RawWrite(kCalibrationRows[i].display.reg, value,
                    "the " + std::string(kCalibrationMeanings[i]));
}

// The file is refused before the port is opened when its unit is not the one addressed.
void CheckUnit(const Arguments& args, const CalibrationRecord& record, const std::string& path,
               int unit) {
    // A file that names no unit passes; testing that first also keeps the dereference below from
    // an empty optional.
    if (!record.unit || *record.unit == unit || args.Has("--force")) return;
    throw CtlFailure(ExitStatus::Usage,
                     "cal load: " + path + " was saved from unit " + std::to_string(*record.unit) +
                         ", not unit " + std::to_string(unit) +
                         "; nothing was written: give --force to load it anyway");
}

std::string Heading(const std::string& device, int unit, const std::string& path,
                    const CalibrationRecord& record) {
    std::string text = "unit " + std::to_string(unit) + " on " + device + " ← " + path;
    if (record.unit) {
        text += " (saved from unit " + std::to_string(*record.unit);
        if (!record.time.empty()) text += ", " + PrintableText(record.time);
        text += ")";
    }
    return text + "\n";
}

// The order of the tests matters when before and wanted are equal: such a register is reported as
// before. With before 100 and wanted 120, a value of 110 is neither.
std::string HeldWord(const std::optional<std::uint16_t>& now, std::uint16_t before,
                     std::uint16_t wanted) {
    if (!now) return "unknown: read it with cal save";
    if (*now == before) return std::to_string(*now) + "  as before";
    if (*now == wanted) return std::to_string(*now) + "  from the file";
    return std::to_string(*now) + "  neither as before nor from the file";
}

// After a failed load: what each register holds, by a fresh read where one answers, else by
// what the verified writes left.
std::string HoldingReport(LoadSession& session, int unit, Known known,
                          const CalibrationValues& before, const CalibrationValues& wanted) {
    const auto read = session.TryReadBlock(unit, RegisterKind::Holding);
    if (const auto* block = std::get_if<RegisterBlock>(&read)) {
        const CalibrationValues now = CalibrationOf(*block);
        // A fresh reading replaces all of known, a private copy here, even the entries a failed
        // write had emptied.
        for (std::size_t i = 0; i < kCalibrationCount; ++i) known[i] = now[i];
    }
    std::string text = "the load holds:\n";
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        text += "  " + Padded(RegisterName(i), 35) + HeldWord(known[i], before[i], wanted[i]) + "\n";
    }
    return text;
}

}  // namespace

void LoadCalibration(const Arguments& args, const std::string& path) {
    // Parsed before the session is opened, so a file that is refused leaves the load untouched.
    const CalibrationRecord record = ParseCalibrationJson(ReadSmallFile(path), path);
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    CheckUnit(args, record, path, unit);
    LoadSession session(device);
    // This snapshot decides which registers differ and is what a write-back restores, so it must
    // be read before the first write.
    const CalibrationValues held = CalibrationOf(session.ReadBlock(unit, RegisterKind::Holding));

    std::string text = Heading(device, unit, path, record);
    int changes = 0;
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        text += ChangeLine(i, held[i], record.raw[i]);
        changes += held[i] != record.raw[i] ? 1 : 0;
    }
    WriteOut(stdout, text);
    const std::string count = std::to_string(changes) + (changes == 1 ? " register" : " registers");
    if (args.Has("--dry-run")) {
        WriteOut(stdout, "dry run: nothing written, " + count + " would change\n");
        return;
    }

    Known known;
    for (std::size_t i = 0; i < kCalibrationCount; ++i) known[i] = held[i];
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        // An equal register is not written and stays out of written, which keeps the write-back to
        // registers this run has touched.
        if (held[i] == record.raw[i]) continue;
        const auto failure = session.TryWriteVerified(unit, CalibrationWrite(i, record.raw[i]));
        if (!failure) {
            known[i] = record.raw[i];
            written.push_back(i);
            continue;
        }
        known[i].reset();
        // A half-loaded calibration measures with one new and one old value: back to before,
        // the failed register first, as its write may have taken effect unconfirmed.
        written.push_back(i);
        std::string message = failure->what();
        bool allBack = true;
        // Newest first: with registers 0 and 1 done and 2 failed, written is 0, 1, 2 and the order
        // back is 2, 1, 0. A failed write-back does not stop the rest.
        for (auto j = written.rbegin(); j != written.rend(); ++j) {
            if (const auto back = session.TryWriteVerified(unit, CalibrationWrite(*j, held[*j]))) {
                allBack = false;
                known[*j].reset();
                message += "; writing back the " + std::string(kCalibrationMeanings[*j]) +
                           " failed too (" + back->what() + ")";
            } else {
                known[*j] = held[*j];
            }
        }
        if (allBack) message += "; the registers are back as they were";
        WriteOut(stdout, HoldingReport(session, unit, known, held, record.raw));
        // The status is that of the first failure, even when writing back failed for another
        // reason.
        throw CtlFailure(failure->status, message);
    }
    WriteOut(stdout, "wrote " + count + ", verified\n");
}

}  // namespace pelmora::ctl
