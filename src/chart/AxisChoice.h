#pragma once

// Which value axes the plot shows: one per unit among the checked curves (the two
// temperatures share one), in the order they were checked. When they do not all fit beside
// a plot of its least width, only the first two are shown; the other curves are not drawn
// until there is room, and their values are read off the hover and cursor readouts. Pure.

#include <cstddef>
#include <vector>

namespace pelmora {

// The axis quantity q is drawn against: that of the first quantity with its unit.
std::size_t AxisOf(std::size_t q);

// The axes of the checked quantities, each once, in the order they were checked.
std::vector<std::size_t> AxesOf(const std::vector<std::size_t>& checkedInOrder);

// Of those axes (with the width each needs), those shown beside a plot given room pixels.
std::vector<std::size_t> AxesThatFit(const std::vector<std::size_t>& axes,
                                     const std::vector<double>& widths, double room);

// At most this many when they do not all fit: one on each side.
inline constexpr std::size_t kAxesWhenCrowded = 2;

}  // namespace pelmora
