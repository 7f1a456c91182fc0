#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "records/CalibrationFile.h"
#include "master/LoadSession.h"
#include "ctl/OptionValues.h"
#include "records/RowSink.h"
#include "ctl/Subcommands.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

CalibrationValues CalibrationOf(const RegisterBlock& settings) {
    CalibrationValues values{};
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        values[i] = settings[kCalibrationRows[i].display.reg];
    }
    return values;
}

std::string ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw CtlFailure(ExitStatus::Usage,
                         "cannot read " + path + ": " + file.errorString().toStdString());
    }
    return file.readAll().toStdString();
}

// All or nothing: a failed save never leaves half a file where a good one was.
void SaveFile(const std::string& path, const std::string& text) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        throw CtlFailure(ExitStatus::OutputFailed,
                         "cannot write " + path + ": " + file.errorString().toStdString());
    }
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string ChangeLine(std::size_t i, std::uint16_t held, std::uint16_t wanted) {
    const std::string name = std::string(kCalibrationMeanings[i]) + " (register " +
                             std::to_string(kCalibrationRows[i].display.reg) + ")";
    std::string line = "  " + Padded(name, 35) + Padded(std::to_string(held), 6);
    line += held == wanted ? "  unchanged" : "  → " + std::to_string(wanted);
    return line + "\n";
}

void Save(const Arguments& args, const std::string& path) {
    if (args.Has("--dry-run")) {
        throw CtlFailure(ExitStatus::Usage, "cal save: --dry-run is for cal load");
    }
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    LoadSession session(device);
    CalibrationRecord record;
    record.unit = unit;
    record.time = TimestampSecondsText(std::chrono::system_clock::now());
    record.raw = CalibrationOf(session.ReadBlock(unit, RegisterKind::Holding));
    SaveFile(path, CalibrationJson(record));
    WriteOut(stdout, "unit " + std::to_string(unit) + ": calibration saved to " + path + "\n");
}

void Load(const Arguments& args, const std::string& path) {
    const CalibrationRecord record = ParseCalibrationJson(ReadFile(path), path);
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    LoadSession session(device);
    const CalibrationValues held = CalibrationOf(session.ReadBlock(unit, RegisterKind::Holding));

    std::string text = "unit " + std::to_string(unit) + " on " + device + " ← " + path;
    if (record.unit) text += " (saved from unit " + std::to_string(*record.unit);
    if (record.unit && !record.time.empty()) text += ", " + record.time;
    if (record.unit) text += ")";
    text += "\n";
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
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        if (held[i] == record.raw[i]) continue;
        session.WriteVerified(unit, RawWrite(kCalibrationRows[i].display.reg, record.raw[i],
                                             "the " + std::string(kCalibrationMeanings[i])));
    }
    WriteOut(stdout, "wrote " + count + ", verified\n");
}

}  // namespace

void RunCal(const Arguments& args) {
    const std::string& action = args.operands[0];
    const std::string& path = args.operands[1];
    if (action == "save") return Save(args, path);
    if (action == "load") return Load(args, path);
    throw CtlFailure(ExitStatus::Usage,
                     "cal: '" + action + "' is not save or load; see pelmora-ctl cal --help");
}

}  // namespace pelmora::ctl
