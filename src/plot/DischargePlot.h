#pragma once

// The picture of a discharge: voltage and current over time on two axes, the cutoff line,
// and a title that carries the summary. Drawn with Qt's painting, as SVG or PNG.

#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct PlotPoint {
    double seconds;
    double volts;
    double amps;
};

struct DischargePlotData {
    std::vector<PlotPoint> points;
    double cutoffVolts = 0;
    std::string title;
    std::string subtitle;
};

// True for a name that ends in .svg or .png, in either case.
bool IsPlotFileName(const std::string& path);

// The plot's file as bytes, SVG or PNG by the path's ending; nothing when it cannot be
// painted. Writing the file is the caller's.
std::optional<std::string> DischargePlotBytes(const std::string& path,
                                              const DischargePlotData& data);

}  // namespace pelmora::ctl
