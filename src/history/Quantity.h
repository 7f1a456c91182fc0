#pragma once

// The quantities a chart can plot, in the order the chart and its exports list them, each
// with the readout it is measured by.

#include <array>
#include <cstddef>
#include <string_view>

#include "history/Sample.h"

namespace pelmora {

struct Quantity {
    std::size_t readout;  // 0 for 编辑框1: an index into ReadoutValues and kMeasurementReadouts
    std::string_view name;
    std::string_view unit;
};

inline constexpr std::array<Quantity, kMeasurementReadouts.size()> kQuantities{{
    {2, "电压", "V"},
    {3, "电流", "A"},
    {4, "功率", "W"},
    {5, "电阻", "Ω"},
    {0, "温度1", "°C"},
    {1, "温度2", "°C"},
    {6, "容量", "mAh"},
    {7, "能量", "Wh"},
    {8, "运行时间", "min"},
}};

// The quantities a chart shows before the operator chooses.
inline constexpr std::array<std::size_t, 2> kDefaultQuantities{0, 1};

// The quantity that readout shows; readout counts from 0 for 编辑框1.
std::size_t QuantityOfReadout(std::size_t readout);

// The sample's value of quantity q in its unit.
double ValueOf(const Sample& sample, std::size_t q);

}  // namespace pelmora
