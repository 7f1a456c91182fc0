#pragma once

// Rows of the Battery Data Format, the open schema of the Battery Data Alliance: only its
// columns, each row a data point with its voltage and current. Its sign convention: current
// and power are negative while the battery discharges; the discharged capacity and energy
// count up. The file's bytes are a function of its rows, whether written at once or row by
// row during a run.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct BdfRow {
    double testSeconds = 0;
    std::chrono::system_clock::time_point time;
    double volts = 0;
    double dischargeAmps = 0;  // as the load reads it: positive while drawing
    int cycleCount = 1;        // passes of the program's cycle loop begun, from 1
    int stepCount = 1;         // steps begun, from 1
    int stepIndex = 1;         // the data point's place in its step, from 1
    double dischargedAmpHours = 0;
    double dischargedWattHours = 0;
    std::optional<double> ohms;  // on the row where a resistance was measured
};

std::vector<std::string> BdfCsvHeader();
std::vector<std::string> BdfCsvFields(const BdfRow& row);
// The header line, and each row's line: a whole file is the one followed by the others.
std::string BdfCsvHeaderLine();
std::string BdfCsvLine(const BdfRow& row);
std::string BdfCsvBytes(const std::vector<BdfRow>& rows);

}  // namespace pelmora::ctl
