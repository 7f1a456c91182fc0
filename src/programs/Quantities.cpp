/*
 * Reads numbers with units as a user writes them and gives them back in the base unit of the kind
 * asked for. ParseQuantity() tries a C-rate first for currents, then a number with a unit from the
 * table; a failure comes back as a message, not an exception. ParseDuration() builds on it, and
 * PlainNumber() takes a number with no unit.
 */
#include "programs/Quantities.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace pelmora::ctl {

namespace {

// A value times scale is in the base unit: 90 mV/min is 90 * 1e-3 / 60 = 0.0015 V/s.
struct Unit {
    QuantityKind kind;
    std::string_view name;
    double scale;  // of the base unit
};

// The first name of each kind is the base unit; the messages list the names in this order.
constexpr Unit kUnits[] = {
    {QuantityKind::Time, "s", 1},          {QuantityKind::Time, "min", 60},
    {QuantityKind::Time, "m", 60},         {QuantityKind::Time, "h", 3600},
    {QuantityKind::Current, "A", 1},       {QuantityKind::Current, "mA", 1e-3},
    {QuantityKind::Voltage, "V", 1},       {QuantityKind::Voltage, "mV", 1e-3},
    {QuantityKind::Power, "W", 1},         {QuantityKind::Power, "mW", 1e-3},
    {QuantityKind::Power, "kW", 1e3},      {QuantityKind::Resistance, "ohm", 1},
    {QuantityKind::Resistance, "Ω", 1},    {QuantityKind::Resistance, "mohm", 1e-3},
    {QuantityKind::Resistance, "mΩ", 1e-3}, {QuantityKind::Charge, "Ah", 1},
    {QuantityKind::Charge, "mAh", 1e-3},   {QuantityKind::Energy, "Wh", 1},
    {QuantityKind::Energy, "mWh", 1e-3},   {QuantityKind::Energy, "kWh", 1e3},
    {QuantityKind::VoltageRate, "V/s", 1}, {QuantityKind::VoltageRate, "mV/s", 1e-3},
    {QuantityKind::VoltageRate, "V/min", 1.0 / 60}, {QuantityKind::VoltageRate, "mV/min", 1e-3 / 60},
    {QuantityKind::VoltageRate, "V/h", 1.0 / 3600}, {QuantityKind::VoltageRate, "mV/h", 1e-3 / 3600},
};

// Strips spaces but not tabs or line ends.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The leading number of the text and what follows it.
std::optional<std::pair<double, std::string_view>> NumberThenRest(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which must not pass as quantities.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return std::pair{value, Trimmed(text.substr(static_cast<std::size_t>(end - text.data())))};
}

// "0.2C", "2 C", "C/20", "C": so many times the capacity per hour.
std::optional<double> CRate(std::string_view text) {
    // Tested first, since this form does not begin with a number. "C/20" gives 1 / 20 = 0.05; a
    // divisor of zero or less is refused.
    if (text.size() >= 2 && text.substr(0, 2) == "C/") {
        const auto divisor = PlainNumber(Trimmed(text.substr(2)));
        if (!divisor || *divisor <= 0) return std::nullopt;
        return 1 / *divisor;
    }
    if (text == "C") return 1.0;
    const auto parsed = NumberThenRest(text);
    if (!parsed || parsed->second != "C") return std::nullopt;
    return parsed->first;
}

}  // namespace

// The whole text must be the number: "12 V" is refused, and so is "12" with a space before or
// after it.
std::optional<double> PlainNumber(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string UnitsOf(QuantityKind kind) {
    std::string names;
    for (const Unit& u : kUnits) {
        if (u.kind != kind) continue;
        names += (names.empty() ? "" : ", ") + std::string(u.name);
    }
    // C-rates are not in the table, so the message has to add them for currents.
    return kind == QuantityKind::Current ? names + ", or a C-rate (0.2C, C/20)" : names;
}

QuantityValue ParseQuantity(std::string_view text, QuantityKind kind,
                            std::optional<double> capacityAh) {
    const std::string_view trimmed = Trimmed(text);
    if (kind == QuantityKind::Current) {
        if (const auto rate = CRate(trimmed)) {
            // Reported here, because the general message below would wrongly blame the unit.
            if (!capacityAh) {
                return {std::nullopt, "'" + std::string(text) +
                                          "' is a C-rate, which needs [battery] capacity"};
            }
            // "0.2C" with 50 Ah gives 0.2 * 50 = 10 A.
            return {*rate * *capacityAh, ""};
        }
    }
    const auto parsed = NumberThenRest(trimmed);
    if (parsed) {
        // A bare number is taken to be in the base unit, so "90" as a time is 90 s.
        if (parsed->second.empty()) return {parsed->first, ""};
        for (const Unit& u : kUnits) {
            // Names match exactly, case included, and within the kind: "5 V" is refused where a
            // current is wanted.
            if (u.kind == kind && u.name == parsed->second) return {parsed->first * u.scale, ""};
        }
    }
    return {std::nullopt, "'" + std::string(text) + "' is not a number with a unit of " +
                              UnitsOf(kind)};
}

// "1.5 h" gives 5400. Zero is accepted, a negative time is not, and the reason for a refusal is
// dropped.
std::optional<double> ParseDuration(std::string_view text) {
    const QuantityValue q = ParseQuantity(text, QuantityKind::Time);
    if (!q.value || *q.value < 0) return std::nullopt;
    return q.value;
}

}  // namespace pelmora::ctl
