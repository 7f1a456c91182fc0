/*
 * Formats measurement rows as CSV text. A row becomes a list of fields, CsvLine joins them, and
 * BdfCsvBytes puts the header line in front. Header and fields are matched by position alone, so a
 * column added, dropped or moved in one must change in the other.
 */
#include "records/BdfColumns.h"

#include "records/CsvText.h"
#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

// Towards the battery is positive: what the load draws is a negative current. A zero stays 0.
double TowardsBattery(double drawn) {
    // Plain negation would turn 0.0 into negative zero, which can print with a minus sign.
    return drawn == 0 ? 0.0 : -drawn;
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
            "Internal Resistance / Ohm"};
}

std::vector<std::string> BdfCsvFields(const BdfRow& row) {
    const double unixSeconds =
        std::chrono::duration<double>(row.time.time_since_epoch()).count();
    // Power is computed from this signed current and so shares its sign: 12.5 V at 2 A drawn gives
    // -2.00 A and -25.00 W.
    const double amps = TowardsBattery(row.dischargeAmps);
    return {FixedText(row.testSeconds, 3),
            FixedText(row.volts, 1),
            FixedText(amps, 2),
            FixedText(unixSeconds, 3),
            std::to_string(row.cycleCount),
            std::to_string(row.stepCount),
            std::to_string(row.stepIndex),
            FixedText(row.dischargedAmpHours, 4),
            FixedText(row.dischargedWattHours, 4),
            FixedText(row.volts * amps, 2),
            row.ohms ? FixedText(*row.ohms, 5) : ""};
}

std::string BdfCsvHeaderLine() {
    return CsvLine(BdfCsvHeader());
}

std::string BdfCsvLine(const BdfRow& row) {
    return CsvLine(BdfCsvFields(row));
}

// No rows still gives the header line.
std::string BdfCsvBytes(const std::vector<BdfRow>& rows) {
    std::string bytes = BdfCsvHeaderLine();
    for (const BdfRow& row : rows) bytes += BdfCsvLine(row);
    return bytes;
}

}  // namespace pelmora::ctl
