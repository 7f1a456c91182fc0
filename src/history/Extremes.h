#pragma once

// A run of samples reduced to at most two that keep its envelope: how the history thins old
// samples and how a chart fits many samples into few pixels.

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "history/Sample.h"

namespace pelmora {

struct Extremes {
    std::array<Sample, 2> samples;
    std::size_t count = 0;
};

// A run of one or two stays as it is. A longer run becomes two samples, at its first and its
// last time, holding for each quantity its lowest and its highest value in the order they
// came, so a ramp stays a ramp. The second starts a line when any sample after the first did:
// a reduced run never draws a line across a gap.
template <typename It>
Extremes ReduceToExtremes(It first, It last) {
    Extremes out;
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    if (n <= 2) {
        std::copy(first, last, out.samples.begin());
        out.count = n;
        return out;
    }
    Sample& early = out.samples[0];
    Sample& late = out.samples[1];
    early = *first;
    late = *std::prev(last);
    late.startsLine = std::any_of(std::next(first), last, [](const Sample& s) { return s.startsLine; });
    for (std::size_t q = 0; q < early.values.size(); ++q) {
        auto [lowest, highest] = std::minmax_element(
            first, last, [q](const Sample& a, const Sample& b) { return a.values[q] < b.values[q]; });
        const bool lowFirst = std::distance(first, lowest) <= std::distance(first, highest);
        early.values[q] = (lowFirst ? lowest : highest)->values[q];
        late.values[q] = (lowFirst ? highest : lowest)->values[q];
    }
    out.count = 2;
    return out;
}

}  // namespace pelmora
