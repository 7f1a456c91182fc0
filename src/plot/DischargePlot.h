#pragma once

// The picture of a discharge: voltage and current over time on two axes, the cutoff line,
// and a title that carries the summary; for a program also its step boundaries and, below, the
// internal resistance against the state of charge. Drawn with Qt's painting, as SVG or PNG.

#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct PlotPoint {
    double seconds;
    double volts;
    double amps;
};

// A resistance with its expanded uncertainty, or below resolution: less than belowOhms.
struct ResistancePoint {
    double at;  // the state of charge in %, or the charge drawn in Ah
    std::optional<double> ohms;
    double uncertaintyOhms = 0;
    std::optional<double> belowOhms;
};

struct DischargePlotData {
    std::vector<PlotPoint> points;
    double cutoffVolts = 0;
    std::string title;
    std::string subtitle;
};

// What a program adds to the picture.
struct ProgramMarks {
    std::vector<double> boundaries;            // seconds at which its steps begin
    std::vector<ResistancePoint> resistances;  // a second panel, when there are any
    bool resistancesByCharge = false;  // against the charge drawn: the capacity is unknown
};

// True for a name that ends in .svg or .png, in either case.
bool IsPlotFileName(const std::string& path);

// The plot's file as bytes, SVG or PNG by the path's ending; nothing when it cannot be
// painted. Writing the file is the caller's.
std::optional<std::string> DischargePlotBytes(const std::string& path,
                                              const DischargePlotData& data,
                                              const ProgramMarks& marks = {});

}  // namespace pelmora::ctl
