#pragma once

// What the archive keeps of a run besides its rows: what it was, where it ran and how it
// ended.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct RunFacts {
    std::string runId;  // a UUID
    std::string kind;   // "discharge" or "run"
    std::chrono::system_clock::time_point started;
    std::int64_t startedMonoNs = 0;
    std::string host;
    std::string software;
    std::string commandLine;
    std::string programText;
    std::string devicePort;
    std::string deviceById;  // empty where the device is not a USB adapter udev names
    int unit = 1;
    std::optional<std::string> cellId;
    std::optional<double> ratedAmpHours;
    double cutoffVolts = 0;
};

struct StepFacts {
    int count = 0;
    int index = 0;
    int cycle = 0;
    std::string what;
    double startSeconds = 0, startAmpHours = 0, startWattHours = 0;
    double endSeconds = 0, endAmpHours = 0, endWattHours = 0;
    std::string endKey;
    std::string why;
    std::optional<double> ohms;
    std::optional<double> ohmsUncertainty;
};

struct RunEnd {
    int exitStatus = 0;
    std::string endReason;
    double ampHours = 0;
    double wattHours = 0;
    std::string summary;  // the summary on stdout
    std::vector<StepFacts> steps;
};

// Holding registers 8 to 11 as the load held them: "8=0 9=10000 10=0 11=10000".
std::string CalibrationText(const std::array<std::uint16_t, 4>& registers);
// The registers again; none for a text of another shape (a run that never read them).
std::optional<std::array<std::uint16_t, 4>> CalibrationRegisters(const std::string& text);

// A new random (version 4) UUID.
std::string NewRunId();
// The hex SHA-256 of the text.
std::string Sha256Hex(const std::string& text);

}  // namespace pelmora::ctl
