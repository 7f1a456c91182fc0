#pragma once

// The chart window after a couple of minutes at the bench.

#include <QDir>

namespace pelmora {
class ConsoleProgram;
}

namespace pelmora::pictures {

// program is connected to its virtual load. It is driven as an operator would (a load step,
// a short disconnect, a step back), then a double click on a readout opens the chart window,
// which is saved as chart.png in dir showing everything, the pointer resting over the plot.
bool SaveChartPicture(ConsoleProgram& program, const QDir& dir);

}  // namespace pelmora::pictures
