/*
 * Turns one reading into a row of named cells, reading raw register words through the display data
 * of the register map. ReadingKeys and ReadingCells build the same sequence separately, so a
 * change to the leading columns must be made in both; the measurements come from one shared table.
 * Settings and measurements can be absent independently of each other. A missing block leaves its
 * cells without text but in place, so the columns never shift.
 */
#include "records/ReadingColumns.h"

#include <array>

#include "master/Decimal.h"
#include "master/SetValues.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

struct MeasurementColumn {
    Measurement measurement;
    std::string_view key;
    std::string_view label;
    std::string_view unit;
};

// The order here is the order of the columns in every row. Lookups for a single measurement search
// by its enum value and do not depend on it.
constexpr std::array<MeasurementColumn, 9> kMeasurementColumns{{
    {Measurement::Voltage, "voltage_V", "voltage", "V"},
    {Measurement::Current, "current_A", "current", "A"},
    {Measurement::Power, "power_W", "power", "W"},
    {Measurement::Resistance, "resistance_ohm", "resistance", "Ω"},
    {Measurement::Temperature1, "temperature1_C", "temperature 1", "°C"},
    {Measurement::Temperature2, "temperature2_C", "temperature 2", "°C"},
    {Measurement::Capacity, "capacity_mAh", "capacity", "mAh"},
    {Measurement::Energy, "energy_Wh", "energy", "Wh"},
    {Measurement::RunningTime, "running_time_min", "running time", "min"},
}};

constexpr std::string_view kTimeKey = "time";
constexpr std::string_view kUnitKey = "unit";

std::optional<std::string> ModeText(const std::optional<RegisterBlock>& settings) {
    if (!settings) return std::nullopt;
    const std::uint16_t code = (*settings)[kModeRegister];
    // A code that matches no mode is shown as the number in its low byte: such a code of 0x0107
    // gives "7".
    if (const auto mode = ModeOfCode(code)) return std::string(SetValueOf(*mode).name);
    return std::to_string(code & 0xFF);
}

std::optional<std::string> InputText(const std::optional<RegisterBlock>& settings) {
    if (!settings) return std::nullopt;
    // Only the low byte tells the state; a value that is neither on nor off is shown as its
    // number.
    const int state = (*settings)[kInputRegister] & 0xFF;
    if (state == kInputOn) return "on";
    if (state == kInputOff) return "off";
    return std::to_string(state);
}

Cell SetValueCell(const std::optional<RegisterBlock>& settings) {
    // The mode decides both which register holds the set value and what its unit is. Without
    // settings or a known mode the cell therefore goes back as it starts, with neither text nor
    // unit.
    Cell cell{kSetValueKey, "set value", true, std::nullopt, ""};
    if (!settings) return cell;
    const auto mode = ModeOfCode((*settings)[kModeRegister]);
    if (!mode) return cell;
    const RegisterDisplay& display = SetValueRowOf(*mode).display;
    cell.text = DecimalText((*settings)[display.reg], display.decimals);
    cell.unit = std::string(SetValueOf(*mode).unit);
    return cell;
}

}  // namespace

std::vector<std::string_view> ReadingKeys(UnitColumn unitColumn) {
    std::vector<std::string_view> keys{kTimeKey};
    if (unitColumn == UnitColumn::Included) keys.push_back(kUnitKey);
    for (std::string_view key : {kModeKey, kInputKey, kSetValueKey}) keys.push_back(key);
    for (const auto& c : kMeasurementColumns) keys.push_back(c.key);
    return keys;
}

std::vector<Cell> ReadingCells(const Reading& reading, UnitColumn unitColumn) {
    std::vector<Cell> cells{{kTimeKey, "time", false, TimestampText(reading.time), ""}};
    if (unitColumn == UnitColumn::Included) {
        cells.push_back({kUnitKey, "unit", true, std::to_string(reading.unit), ""});
    }
    cells.push_back({kModeKey, "mode", false, ModeText(reading.settings), ""});
    cells.push_back({kInputKey, "input", false, InputText(reading.settings), ""});
    cells.push_back(SetValueCell(reading.settings));
    for (const auto& c : kMeasurementColumns) {
        // The unit is filled in even when the measurement was not read; only the text stays
        // absent.
        Cell cell{c.key, c.label, true, std::nullopt, std::string(c.unit)};
        if (reading.measurements) {
            const RegisterDisplay& display = DisplayOf(c.measurement);
            cell.text = DecimalText((*reading.measurements)[display.reg], display.decimals);
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

namespace {

const MeasurementColumn& ColumnOf(Measurement m) {
    for (const auto& c : kMeasurementColumns) {
        if (c.measurement == m) return c;
    }
    // A measurement without a row in the table would get the voltage row, so a new enum value
    // needs its row there.
    return kMeasurementColumns.front();
}

}  // namespace

std::string_view MeasurementKey(Measurement m) {
    return ColumnOf(m).key;
}

std::string_view MeasurementLabel(Measurement m) {
    return ColumnOf(m).label;
}

std::string_view MeasurementUnit(Measurement m) {
    return ColumnOf(m).unit;
}

std::optional<double> MeasuredValue(const Reading& reading, Measurement m) {
    if (!reading.measurements) return std::nullopt;
    const RegisterDisplay& display = DisplayOf(m);
    // The cast makes this a floating-point division, which keeps the fraction: a raw 1234 with a
    // divisor of 100 gives 12.34.
    return static_cast<double>((*reading.measurements)[display.reg]) / display.divisor;
}

}  // namespace pelmora::ctl
