#pragma once

// Rows in the column names of the Battery Data Format, the open schema of the Battery Data
// Alliance, with an event column after them. Its sign convention: current and power are
// negative while the battery discharges; the discharged capacity and energy count up.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct BdfRow {
    double testSeconds = 0;
    std::chrono::system_clock::time_point time;
    std::optional<double> volts;
    std::optional<double> dischargeAmps;  // as the load reads it: positive while drawing
    int cycleCount = 0;
    int stepCount = 0;
    int stepIndex = 0;
    double dischargedAmpHours = 0;
    double dischargedWattHours = 0;
    std::optional<double> ohms;  // on the row where a resistance was measured
    std::optional<double> temperature1;
    std::optional<double> temperature2;
    std::string event;
};

std::vector<std::string> BdfCsvHeader();
std::vector<std::string> BdfCsvFields(const BdfRow& row);

}  // namespace pelmora::ctl
