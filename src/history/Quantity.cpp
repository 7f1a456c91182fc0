/*
 * Translates between a chart's quantity order and the readout order through the kQuantities table,
 * which a compile-time check holds to one entry per readout.
 */
#include "history/Quantity.h"

#include <algorithm>

namespace pelmora {
namespace {

constexpr bool EveryReadoutOnce() {
    std::array<int, kMeasurementReadouts.size()> seen{};
    for (const Quantity& q : kQuantities) ++seen[q.readout];
    return std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; });
}
static_assert(EveryReadoutOnce());

}  // namespace

std::size_t QuantityOfReadout(std::size_t readout) {
    const auto it = std::find_if(kQuantities.begin(), kQuantities.end(),
                                 [readout](const Quantity& q) { return q.readout == readout; });
    // Readout 2 gives quantity 0; a readout of 9 or more matches nothing and gives
    // kQuantities.size(), which is not a valid index.
    return static_cast<std::size_t>(std::distance(kQuantities.begin(), it));
}

double ValueOf(const Sample& sample, std::size_t q) {
    const std::size_t readout = kQuantities[q].readout;
    return DisplayNumber(sample.values[readout], kMeasurementReadouts[readout]);
}

}  // namespace pelmora
