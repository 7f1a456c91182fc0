/*
 * Converts the four calibration registers between a settings read, a record and JSON text.
 * CalibrationOf picks them out of the settings, CalibrationJson writes a record by hand, and
 * ParseCalibrationJson reads one back through Qt's JSON parser. All three use the index of
 * kCalibrationRows, so raw, the meanings and the coefficient flags must stay in that order.
 * Parsing either returns a record with all four registers filled or throws.
 */
#include "records/CalibrationFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "master/ExitStatus.h"
#include "master/LoadRegisters.h"
#include "records/JsonText.h"

namespace pelmora::ctl {

namespace {

// Maps a register number to its place in the calibration arrays: 8 gives 0, 11 gives 3, and any
// other number gives nothing.
std::optional<std::size_t> IndexOfRegister(int reg) {
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        if (kCalibrationRows[i].display.reg == reg) return i;
    }
    return std::nullopt;
}

std::optional<long> WholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // floor rejects fractions such as 2.5, and the 1e9 bound keeps the casts to long here and to
    // int in the caller within range.
    if (std::floor(number) != number || std::fabs(number) > 1e9) return std::nullopt;
    return static_cast<long>(number);
}

}  // namespace

CalibrationValues CalibrationOf(const std::array<std::uint16_t, 12>& settings) {
    CalibrationValues values{};
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        // settings is indexed by register number, values by row: settings[8] goes to values[0].
        values[i] = settings[kCalibrationRows[i].display.reg];
    }
    return values;
}

std::string CalibrationJson(const CalibrationRecord& record) {
    std::string text = "{\n";
    // Without a unit the key is left out altogether, which ParseCalibrationJson accepts.
    if (record.unit) text += "  \"unit\": " + std::to_string(*record.unit) + ",\n";
    text += "  \"time\": " + JsonString(record.time) + ",\n  \"registers\": [\n";
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        // The comma follows every entry but the last, since JSON allows no trailing comma.
        text += "    {\"register\": " + std::to_string(kCalibrationRows[i].display.reg) +
                ", \"meaning\": " + JsonString(kCalibrationMeanings[i]) +
                ", \"raw\": " + std::to_string(record.raw[i]) + "}" +
                (i + 1 < kCalibrationCount ? "," : "") + "\n";
    }
    return text + "  ]\n}\n";
}

CalibrationRecord ParseCalibrationJson(const std::string& text, const std::string& fileName) {
    // Builds the exception without throwing it, so each check below reads as a throw and the
    // compiler sees that the path ends there.
    const auto refuse = [&](const std::string& why) {
        return CtlFailure(ExitStatus::Usage, fileName + " is not a calibration file: " + why);
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError) {
        throw refuse("bad JSON at byte " + std::to_string(error.offset) + ", " +
                     error.errorString().toStdString());
    }
    if (!document.isObject()) throw refuse("no JSON object");
    const QJsonObject root = document.object();

    CalibrationRecord record;
    if (root.contains("unit")) {
        const auto unit = WholeNumber(root["unit"]);
        if (!unit || *unit < kFirstUnit || *unit > kLastUnit) {
            throw refuse("\"unit\" is not a unit address from " + std::to_string(kFirstUnit) +
                         " to " + std::to_string(kLastUnit));
        }
        record.unit = static_cast<int>(*unit);
    }
    // The time is not checked: toString gives an empty string when the key is missing or holds
    // something other than a string.
    record.time = root["time"].toString().toStdString();
    if (!root["registers"].isArray()) throw refuse("no \"registers\" list");

    std::array<bool, kCalibrationCount> seen{};
    for (const QJsonValue& entry : root["registers"].toArray()) {
        // An entry that is not an object becomes an empty one here; its "register" is then
        // undefined and the index check refuses it.
        const QJsonObject item = entry.toObject();
        const auto reg = WholeNumber(item["register"]);
        const auto index = reg ? IndexOfRegister(static_cast<int>(*reg)) : std::nullopt;
        if (!index) throw refuse("an entry that is not one of registers 8 to 11");
        // reg can be dereferenced from here on, because index is only set when reg holds a number.
        const std::string name = "register " + std::to_string(*reg);
        if (seen[*index]) throw refuse(name + " is listed twice");
        const auto raw = WholeNumber(item["raw"]);
        if (!raw || *raw < 0 || *raw > 0xFFFF) {
            throw refuse(name + " has no \"raw\" whole number from 0 to 65535");
        }
        // Offsets may be 0; only the rows flagged as coefficients are refused.
        if (*raw == 0 && kCalibrationIsCoefficient[*index]) {
            throw refuse("the " + std::string(kCalibrationMeanings[*index]) + " (" + name +
                         ") is 0, which would make every reading 0");
        }
        seen[*index] = true;
        record.raw[*index] = static_cast<std::uint16_t>(*raw);
    }
    // Duplicates and foreign registers were refused above, so an entry still unseen means a
    // register the list left out.
    for (std::size_t i = 0; i < kCalibrationCount; ++i) {
        if (!seen[i]) {
            throw refuse("register " + std::to_string(kCalibrationRows[i].display.reg) +
                         " is missing");
        }
    }
    return record;
}

}  // namespace pelmora::ctl
