/*
 * Turns a reply's field texts into the nine raw readout values, and a raw value into its displayed
 * number, leaving the suffix to the caller.
 */
#include "protocol/ReadoutValues.h"

#include "protocol/ReadResponse.h"
#include "text/ValueText.h"

namespace pelmora {

ReadoutValues ReadoutValuesOf(const std::vector<GbkText>& fields) {
    ReadoutValues values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each field is one byte, so a register is 0 to 65535.
        values[i] = static_cast<std::uint16_t>(RegisterValue(fields, kMeasurementReadouts[i].reg));
    }
    return values;
}

double DisplayNumber(double raw, const RegisterDisplay& display) {
    // The division is in floating point: raw 1234 with divisor 100 gives 12.34.
    return display.divisor == 1 ? raw : raw / display.divisor;
}

GbkText NumberText(double raw, const RegisterDisplay& display) {
    return FixedText(DisplayNumber(raw, display), display.decimals);
}

}  // namespace pelmora
