/*
 * Turns the record of a run into a single line of JSON and works out the names of the files it
 * belongs with. BdfMetadataJson first renders each step and event to a finished JSON text, joins
 * those into arrays and then places them in the outermost object. An absent optional becomes null
 * instead of being left out, so the top-level keys are the same in every file. The naming
 * functions only handle strings, except BdfDefaultCsvName, which looks in the directory for a free
 * name. Nothing here writes a file or keeps state between calls.
 */
#include "records/BdfMetadata.h"

#include <QCryptographicHash>
#include <QByteArray>

#include <ctime>
#include <filesystem>

#include "master/ExitStatus.h"
#include "records/JsonText.h"
#include "records/NumberText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

// Only an absent text gives null; one that is present but empty is written as an empty JSON
// string.
std::string Text(const std::optional<std::string>& text) {
    return text ? JsonString(*text) : "null";
}

// The result is a bare JSON number that keeps its trailing zeros: 0.0123 with 5 decimals is
// written 0.01230.
std::string Number(const std::optional<double>& value, int decimals) {
    return value ? FixedText(*value, decimals) : "null";
}

std::string Sha256(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string StepJson(const BdfStep& s) {
    return JsonObjectText({{"step_count", std::to_string(s.count)},
                       {"step_number", std::to_string(s.index)},
                       {"cycle_count", std::to_string(s.cycle)},
                       {"kind", JsonString(s.kind)},
                       {"value", JsonString(s.value)},
                       {"start_test_time_s", FixedText(s.startSeconds, 3)},
                       {"end_test_time_s", FixedText(s.endSeconds, 3)},
                       {"end_reason", JsonString(s.endReason)},
                       {"end_text", JsonString(s.endText)},
                       {"resistance_ohm", Number(s.ohms, 5)},
                       {"resistance_uncertainty_ohm", Number(s.ohmsUncertainty, 5)}});
}

std::string EventJson(const BdfEvent& e) {
    // The time since the epoch is converted to seconds as a double, which keeps the fraction that
    // whole seconds would drop; three decimals leave milliseconds.
    return JsonObjectText({{"test_time_s", FixedText(e.seconds, 3)},
                       {"unix_time_s",
                        FixedText(std::chrono::duration<double>(e.time.time_since_epoch()).count(),
                                  3)},
                       {"text", JsonString(e.text)}});
}

std::string LoadJson(const std::optional<BdfLoad>& load) {
    if (!load) return "null";
    // Entry i names register 8 + i, so i = 2 is register 10, the current offset. The loop runs
    // over calibration and not over this array, so the two must keep the same length and order.
    const char* const names[] = {"voltage_offset", "voltage_coefficient", "current_offset",
                                 "current_coefficient"};
    std::vector<std::string> registers;
    for (std::size_t i = 0; i < load->calibration.size(); ++i) {
        registers.push_back(JsonObjectText({{"register", std::to_string(8 + i)},
                                        {"name", JsonString(names[i])},
                                        {"raw", std::to_string(load->calibration[i])}}));
    }
    return JsonObjectText({{"device", JsonString(load->device)},
                       {"unit", std::to_string(load->unit)},
                       {"calibration", JsonArrayText(registers)}});
}

std::string ProgramJson(const BdfMetadata& m) {
    if (!m.programText) return "null";
    // The hash is taken over the text as it is held, before JSON escaping. To compare it, a reader
    // must first decode the text value and hash the result.
    return JsonObjectText({{"text", JsonString(*m.programText)},
                       {"sha256", JsonString(Sha256(*m.programText))}});
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size is compared first because the subtraction is unsigned: for a text shorter than the
    // ending it would wrap, and compare would throw for a position past the end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string BdfMetadataJson(const BdfMetadata& m) {
    std::vector<std::string> steps;
    for (const BdfStep& s : m.steps) steps.push_back(StepJson(s));
    std::vector<std::string> events;
    for (const BdfEvent& e : m.events) events.push_back(EventJson(e));
    // The keys come out in the order written here, so moving a line changes the bytes of the file.
    return JsonObjectText({{"format", JsonString("Battery Data Format")},
                       {"software", JsonString("pelmora-ctl " + m.softwareVersion)},
                       {"command", JsonString(m.command)},
                       {"plan", JsonString(m.plan)},
                       {"program", ProgramJson(m)},
                       {"institution", Text(m.institution)},
                       {"cell", Text(m.cell)},
                       {"rated_capacity_Ah", m.ratedCapacityAh ? ShortText(*m.ratedCapacityAh)
                                                               : "null"},
                       {"cutoff_V", ShortText(m.cutoffVolts)},
                       {"start", m.start ? JsonString(TimestampText(*m.start)) : "null"},
                       {"load", LoadJson(m.load)},
                       {"exit_status", m.exitStatus ? std::to_string(*m.exitStatus) : "null"},
                       {"stopped", JsonString(m.stopped)},
                       {"steps", JsonArrayText(steps)},
                       {"events", JsonArrayText(events)}}) +
           "\n";
}

std::pair<std::string, std::string> BdfStepKindAndValue(const std::string& what) {
    // Only the first space splits, so "ir 2.00 A / 20.00 A" gives "ir" and "2.00 A / 20.00 A".
    // Without a space the first substr takes everything: "rest" gives "rest" and an empty value.
    const std::size_t space = what.find(' ');
    return {what.substr(0, space), space == std::string::npos ? "" : what.substr(space + 1)};
}

std::string BdfMetadataPath(const std::string& csvPath) {
    // The longer ending must be tried first. With ".csv" first, "a.bdf.csv" would lose only that
    // and become "a.bdf.bdf.json".
    for (const std::string end : {".bdf.csv", ".csv"}) {
        if (EndsWith(csvPath, end)) return csvPath.substr(0, csvPath.size() - end.size()) + ".bdf.json";
    }
    return csvPath + ".bdf.json";
}

std::string BdfDefaultCsvName(const std::string& directory, const std::string& institution,
                              const std::string& cell, std::chrono::system_clock::time_point day) {
    for (const std::string& part : {institution, cell}) {
        // A double underscore separates the fields of the name, and a slash would move the file to
        // another directory. Both parts are checked before the directory is looked at.
        if (part.empty() || part.find('/') != std::string::npos ||
            part.find("__") != std::string::npos || part.front() == '.') {
            throw CtlFailure(ExitStatus::Usage,
                             "'" + part + "' cannot stand in a BDF file name: give a name without "
                             "'/' or '__' that does not begin with '.'");
        }
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(day);
    std::tm local{};
    // The day in the name is the local calendar day, so it depends on the time zone of the
    // process.
    localtime_r(&t, &local);
    // Eight digits and the terminating null.
    char date[9];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    // The search takes the first gap, not the number after the highest: with 001 and 003 there,
    // the result is 002.
    for (int n = 1; n <= 999; ++n) {
        char number[12];
        std::snprintf(number, sizeof number, "%03d", n);
        const std::string name = institution + "__" + cell + "__" + date + "_" + number + ".bdf.csv";
        const std::filesystem::path path = std::filesystem::path(directory) / name;
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still occupies
        // its number.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            return path.string();
        }
    }
    throw CtlFailure(ExitStatus::Usage, "999 BDF files of " + institution + "__" + cell +
                                            " on that day already: give --csv FILE");
}

}  // namespace pelmora::ctl
