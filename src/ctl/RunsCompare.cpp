/*
 * Draws the voltage curves of several archived runs into one plot file. The file name and the --x
 * word are checked before any run is looked up. Each run then becomes a labelled curve, with X
 * turning every sample into a position on the chosen axis, and the finished image is written last.
 */
#include "ctl/RunsCompare.h"

#include "archive/RunQueries.h"
#include "master/ExitStatus.h"
#include "plot/DischargePlot.h"
#include "plot/OverlayPlot.h"
#include "records/NumberText.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

namespace {

enum class Axis { Time, Charge, Energy, Soc };

struct AxisName {
    const char* word;
    Axis axis;
    const char* title;
};

// The word is what --x must match exactly, and the title goes under the axis. A new axis needs a
// row here and a case in X.
constexpr AxisName kAxes[] = {{"time", Axis::Time, "time (h)"},
                              {"charge", Axis::Charge, "charge drawn (Ah)"},
                              {"energy", Axis::Energy, "energy drawn (Wh)"},
                              {"soc", Axis::Soc, "state of charge (%)"}};

const AxisName& AxisFrom(const Arguments& args) {
    const std::string word = args.Value("--x").value_or("time");
    for (const AxisName& a : kAxes) {
        if (word == a.word) return a;
    }
    throw CtlFailure(ExitStatus::Usage, "runs: --x is time, charge, energy or soc, not '" + word + "'");
}

// The state of charge against the rated capacity where the run has one, else against what
// the run drew.
double X(Axis axis, const CurveSample& s, double fullAmpHours) {
    switch (axis) {
        case Axis::Time: return s.seconds / 3600;
        case Axis::Charge: return s.ampHours;
        case Axis::Energy: return s.wattHours;
        // With 2 Ah as full, 0.5 Ah drawn gives 75, and 2.2 Ah gives -10, since nothing is
        // clamped. Without a capacity above zero the curve stays at 100 instead of dividing by
        // zero.
        case Axis::Soc: return fullAmpHours > 0 ? 100 * (1 - s.ampHours / fullAmpHours) : 100;
    }
    return 0;
}

OverlayCurve CurveOf(ArchiveConnection& archive, const RunDetail& run, Axis axis) {
    const RunListing& l = run.listing;
    // Zero when the run has neither figure, which X handles for the state of charge.
    const double full = l.ratedAmpHours.value_or(l.ampHours.value_or(0));
    OverlayCurve curve;
    // Sixteen characters keep an ISO time to the minute, as in 2027-01-05T14:00, and the Z is put
    // back. A run without a capacity shows its state in that place.
    curve.label = l.cellId.value_or("no cell") + "  " + l.startedUtc.substr(0, 16) + "Z  " +
                  (l.ampHours ? FixedText(*l.ampHours, 3) + " Ah" : l.state) + "  " +
                  l.runId.substr(0, 8);
    for (const CurveSample& s : RunCurve(archive, l.runId)) {
        curve.points.push_back({X(axis, s, full), s.volts});
    }
    return curve;
}

}  // namespace

void CompareRuns(ArchiveConnection& archive, const Arguments& args) {
    const std::string path = *args.Value("--plot");
    if (!IsPlotFileName(path)) {
        throw CtlFailure(ExitStatus::Usage, "runs: --plot needs a name ending in .svg or .png");
    }
    const AxisName& axis = AxisFrom(args);
    OverlayPlotData data;
    data.xTitle = axis.title;
    // Starts at 1 because operand 0 is the verb. A run named twice is drawn and counted twice.
    for (std::size_t i = 1; i < args.operands.size(); ++i) {
        data.curves.push_back(CurveOf(archive, FindRun(archive, args.operands[i]), axis.axis));
    }
    data.title = std::to_string(data.curves.size()) + (data.curves.size() == 1 ? " run" : " runs") +
                 ": voltage against " + axis.word;
    // The image is complete in memory before the file is written, so a plot that cannot be drawn
    // leaves an existing file at path as it was.
    const auto bytes = OverlayPlotBytes(path, data);
    if (!bytes) throw CtlFailure(ExitStatus::OutputFailed, "cannot write " + path + ": the plot could not be drawn");
    WriteWholeFile(path, *bytes);
}

}  // namespace pelmora::ctl
