#pragma once

// The raw values behind the nine readouts, as one measurement reply carries them.

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/RegisterMap.h"
#include "text/GbkText.h"

namespace pelmora {

// Registers 3 to 11 in the order of kMeasurementReadouts: 编辑框1 first.
using ReadoutValues = std::array<std::uint16_t, kMeasurementReadouts.size()>;

ReadoutValues ReadoutValuesOf(const std::vector<GbkText>& fields);

// A raw register value in the unit its readout shows it in.
double DisplayNumber(double raw, const RegisterDisplay& display);

// The readout's number without its suffix: FixedText of DisplayNumber.
GbkText NumberText(double raw, const RegisterDisplay& display);

}  // namespace pelmora
