#pragma once

// The chart's words for a quantity, as the widgets want them.

#include <QString>
#include <cstddef>

#include "history/Sample.h"

namespace pelmora {

QString NameOf(std::size_t q);
QString UnitOf(std::size_t q);
// The sample's value of quantity q as its readout shows the number, then the unit: "12.5 V".
QString ValueText(const Sample& sample, std::size_t q);

}  // namespace pelmora
