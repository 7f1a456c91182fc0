/*
 * Builds the CSV header and the matching text fields for one row of a battery test. The header and
 * the fields are two separate lists joined only by position, so a column added, moved or removed
 * in one must change in the other.
 */
#include "records/BdfColumns.h"

#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

std::string Optional(const std::optional<double>& value, int decimals) {
    // An absent value becomes an empty field, which keeps the later columns in place.
    return value ? FixedText(*value, decimals) : "";
}

// Towards the battery is positive: what the load draws is a negative current. A zero stays 0.
std::optional<double> TowardsBattery(const std::optional<double>& drawn) {
    if (!drawn) return std::nullopt;
    // Negating 0.0 would give -0.0, which printf-style formatting shows as "-0.00".
    return *drawn == 0 ? 0.0 : -*drawn;
}

}  // namespace

std::vector<std::string> BdfCsvHeader() {
    return {"Test Time / s",
            "Voltage / V",
            "Current / A",
            "Unix Time / s",
            "Cycle Count / 1",
            "Step Count / 1",
            "Step Index / 1",
            "Discharging Capacity / Ah",
            "Discharging Energy / Wh",
            "Power / W",
            "Internal Resistance / Ohm",
            "Surface Temperature T1 / degC",
            "Surface Temperature T2 / degC",
            "event"};
}

std::vector<std::string> BdfCsvFields(const BdfRow& row) {
    const double unixSeconds =
        std::chrono::duration<double>(row.time.time_since_epoch()).count();
    const std::optional<double> amps = TowardsBattery(row.dischargeAmps);
    // Power needs both readings and takes its sign from amps: 12.0 V with 1.5 A drawn gives
    // "-18.00".
    const std::string watts = row.volts && amps ? FixedText(*row.volts * *amps, 2) : "";
    return {FixedText(row.testSeconds, 3),
            Optional(row.volts, 1),
            Optional(amps, 2),
            FixedText(unixSeconds, 3),
            std::to_string(row.cycleCount),
            std::to_string(row.stepCount),
            std::to_string(row.stepIndex),
            FixedText(row.dischargedAmpHours, 4),
            FixedText(row.dischargedWattHours, 4),
            watts,
            Optional(row.ohms, 5),
            Optional(row.temperature1, 0),
            Optional(row.temperature2, 0),
            row.event};
}

}  // namespace pelmora::ctl
