#pragma once

// The file beside a BDF table, NAME.bdf.json: what the schema has no column for. The run's
// plan (the program's text and its hash), every step as it ran, the events, the load and its
// calibration, the cell and the software. Its bytes are a function of this record.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora::ctl {

struct BdfStep {
    int count = 0;  // the Step Count of its rows
    int index = 0;  // its number in the program's file
    int cycle = 0;
    std::string kind;   // "cc", "rest", "ir", ...
    std::string value;  // "4.00 A", "2.00 A / 20.00 A"; empty for a rest
    double startSeconds = 0;  // Test Time
    double endSeconds = 0;
    std::string endReason;  // the condition's key, "guard", "interrupted", ...
    std::string endText;
    std::optional<double> ohms;  // a resistance measured, with its uncertainty
    std::optional<double> ohmsUncertainty;
};

struct BdfEvent {
    double seconds = 0;  // Test Time
    std::chrono::system_clock::time_point time;
    std::string text;
};

struct BdfLoad {
    std::string device;
    int unit = 0;
    std::array<std::uint16_t, 4> calibration{};  // holding registers 8 to 11, raw
};

struct BdfMetadata {
    std::string softwareVersion;
    std::string command;                     // "run", "discharge"
    std::string plan;                        // the discharge's setting, or the program's file
    std::optional<std::string> programText;  // the program's file as it was read
    std::optional<double> ratedCapacityAh;
    double cutoffVolts = 0;
    std::optional<std::string> institution;
    std::optional<std::string> cell;
    std::optional<std::chrono::system_clock::time_point> start;
    std::optional<BdfLoad> load;
    std::vector<BdfStep> steps;
    std::vector<BdfEvent> events;
    std::optional<int> exitStatus;  // none while the run goes on
    std::string stopped;
};

std::string BdfMetadataJson(const BdfMetadata& metadata);

// A step's words, "cc 4.00 A", as its kind "cc" and its value "4.00 A".
std::pair<std::string, std::string> BdfStepKindAndValue(const std::string& what);

// NAME.bdf.json for NAME.bdf.csv (or NAME.csv); a name of another ending gets .bdf.json added.
std::string BdfMetadataPath(const std::string& csvPath);

// Institution__Cell__YYYYMMDD_NNN.bdf.csv: the first NNN from 001 whose file is not there in
// the directory. Throws CtlFailure(Usage) for a name that cannot stand in it.
std::string BdfDefaultCsvName(const std::string& directory, const std::string& institution,
                              const std::string& cell, std::chrono::system_clock::time_point day);

}  // namespace pelmora::ctl
