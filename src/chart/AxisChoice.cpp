/*
 * Maps checked quantities to value axes by unit, then cuts the list when the axes' summed widths
 * exceed the room.
 */
#include "chart/AxisChoice.h"

#include <algorithm>
#include <numeric>

#include "history/Quantity.h"

namespace pelmora {

std::size_t AxisOf(std::size_t q) {
    for (std::size_t k = 0; k < q; ++k) {
        if (kQuantities[k].unit == kQuantities[q].unit) return k;
    }
    // Reached when no earlier quantity shares the unit; q must be a valid index into kQuantities.
    return q;
}

std::vector<std::size_t> AxesOf(const std::vector<std::size_t>& checkedInOrder) {
    std::vector<std::size_t> axes;
    for (std::size_t q : checkedInOrder) {
        const std::size_t axis = AxisOf(q);
        if (std::find(axes.begin(), axes.end(), axis) == axes.end()) axes.push_back(axis);
    }
    return axes;
}

std::vector<std::size_t> AxesThatFit(const std::vector<std::size_t>& axes,
                                     const std::vector<double>& widths, double room) {
    if (std::accumulate(widths.begin(), widths.end(), 0.0) <= room) return axes;
    // The min keeps the end within the list: a single axis that is too wide is still returned.
    return {axes.begin(), axes.begin() + static_cast<std::ptrdiff_t>(std::min(axes.size(), kAxesWhenCrowded))};
}

}  // namespace pelmora
