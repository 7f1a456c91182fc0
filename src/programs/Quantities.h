#pragma once

// Values as labs write them: a number with its unit ("500 mA", "10 min", "250 mAh", "5 mV"),
// a current as a C-rate of the rated capacity ("0.2C", "C/20"), or a plain number in the
// base unit. One table of units for the program file and the command line.

#include <optional>
#include <string>
#include <string_view>

namespace pelmora::ctl {

enum class QuantityKind { Time, Current, Voltage, Power, Resistance, Charge, Energy, VoltageRate };

// The value in the base unit (s, A, V, W, ohm, Ah, Wh, V/s), or why not: "'10 parsecs' has no
// unit of time (s, min, h)". A C-rate needs the capacity.
struct QuantityValue {
    std::optional<double> value;
    std::string why;
};
QuantityValue ParseQuantity(std::string_view text, QuantityKind kind,
                            std::optional<double> capacityAh = std::nullopt);

// "s, min, h": the units a kind is written in, for the messages.
std::string UnitsOf(QuantityKind kind);

// A time as the command line takes it: "90", "90 s", "10m", "10 min", "1.5h".
std::optional<double> ParseDuration(std::string_view text);

// A decimal number, all of the text.
std::optional<double> PlainNumber(std::string_view text);

}  // namespace pelmora::ctl
