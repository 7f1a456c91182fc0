/*
 * Turns the UTF-8 names and units of the quantity table into QString, and writes a sample's value
 * with its unit.
 */
#include "chart/QuantityText.h"

#include <string_view>

#include "history/Quantity.h"

namespace pelmora {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString NameOf(std::size_t q) {
    return FromUtf8(kQuantities[q].name);
}

QString UnitOf(std::size_t q) {
    return FromUtf8(kQuantities[q].unit);
}

QString ValueText(const Sample& sample, std::size_t q) {
    // Sample values are ordered by readout, not by quantity, so q must go through the table before
    // it can index them.
    const std::size_t readout = kQuantities[q].readout;
    const GbkText number = NumberText(sample.values[readout], kMeasurementReadouts[readout]);
    // A number is ASCII, the same in every code page.
    return QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size())) +
           QLatin1Char(' ') + UnitOf(q);
}

}  // namespace pelmora
