#pragma once

// Curves overlaid on one value axis, in colours of their own, with a legend that says which
// is which: runs' voltage against time, charge, energy or state of charge, or a cell's state
// of health against its run number.

#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct OverlayPoint {
    double x;
    double volts;  // or whatever the value axis says
};

struct OverlayCurve {
    std::string label;  // "B1  2027-01-05  0.998 Ah"
    std::vector<OverlayPoint> points;
};

struct OverlayPlotData {
    std::string title;
    std::string xTitle;  // "charge (Ah)"
    std::string yTitle = "voltage (V)";
    std::vector<OverlayCurve> curves;
};

// SVG or PNG by the path's ending; nothing when it cannot be painted.
std::optional<std::string> OverlayPlotBytes(const std::string& path, const OverlayPlotData& data);

// At most two points a pixel column: the lowest and the highest voltage in each, in the
// order they came, so that a long run draws as fast as a short one and loses no extreme.
std::vector<OverlayPoint> ThinnedForWidth(const std::vector<OverlayPoint>& points, double low,
                                          double high, int columns);

}  // namespace pelmora::ctl
