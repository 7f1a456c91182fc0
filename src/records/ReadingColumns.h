#pragma once

// The columns of a reading, in the order every output format shows them, and the text of
// each value. A value that was not read is absent: never a value from another reading.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "master/LoadRegisters.h"
#include "master/Reading.h"

namespace pelmora::ctl {

struct Cell {
    std::string_view key;    // header of CSV, key of JSON
    std::string_view label;  // row name of the table
    bool number = false;     // JSON writes it bare
    std::optional<std::string> text;
    std::string unit;  // after the value in the table
};

// The keys of the load's settings in a reading, also what dashboards read them by.
inline constexpr std::string_view kModeKey = "mode";
inline constexpr std::string_view kInputKey = "input";
inline constexpr std::string_view kSetValueKey = "set_value";

// Rows of a watch of several units name their unit, after the time.
enum class UnitColumn { Omitted, Included };

// time, [unit,] mode, input, set_value, then the nine measurements.
std::vector<std::string_view> ReadingKeys(UnitColumn unitColumn = UnitColumn::Omitted);
std::vector<Cell> ReadingCells(const Reading& reading,
                               UnitColumn unitColumn = UnitColumn::Omitted);

// The JSON key of a measurement ("voltage_V"), its label ("voltage") and unit ("V").
std::string_view MeasurementKey(Measurement m);
std::string_view MeasurementLabel(Measurement m);
std::string_view MeasurementUnit(Measurement m);

// The measurement in its display units, when it was read.
std::optional<double> MeasuredValue(const Reading& reading, Measurement m);

}  // namespace pelmora::ctl
