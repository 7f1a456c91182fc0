/*
 * Turns a cell's complete runs into a health table, a plot and a grade. ShowCell checks the
 * options, looks the cell up, has HealthOf derive the rows and trends, and passes that one result
 * to the text, the grade and the plot. GradedCellsText does the same derivation for the cells of
 * the archive in turn and sorts them by bin. Both grade by the last row's percentage of the rated
 * capacity, and both need limits in descending order, as GradeLimitsFrom produces them.
 */
#include "ctl/CellReport.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "archive/CellHealth.h"
#include "archive/CellStore.h"
#include "master/ExitStatus.h"
#include "records/NumberText.h"
#include "records/PrintableText.h"
#include "plot/DischargePlot.h"
#include "plot/OverlayPlot.h"
#include "records/RowSink.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

namespace {

// Does not return, so code after a failed check may rely on it, as ShowCell does when it
// dereferences cell.
[[noreturn]] void Refuse(const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "cells: " + why);
}

// A limit as it was given: 95, 92.5.
std::string Limit(double percent) {
    // The stream's defaults give six significant digits and no trailing zeros, so 95.0 prints as
    // 95.
    std::ostringstream text;
    text << percent;
    return text.str();
}

// Bins count downwards from the top. For 95,90,80 bin 0 is 95 % and above, bin 1 is 90 to 95 %,
// bin 2 is 80 to 90 % and bin 3, equal to the number of limits, is below 80 %. The limits must not
// be empty.
std::string BinName(std::size_t bin, const std::vector<double>& limits) {
    if (bin == limits.size()) return "below " + Limit(limits.back()) + " %";
    if (bin == 0) return Limit(limits[0]) + " % and above";
    return Limit(limits[bin]) + " to " + Limit(limits[bin - 1]) + " %";
}

std::string Signed(double value, int decimals) {
    std::string text = FixedText(value, decimals);
    if (value >= 0) text.insert(text.begin(), '+');
    return text;
}

std::string HealthText(const ArchivedCell& cell, const CellHealth& health) {
    std::string text = "cell: " + PrintableText(cell.id) + "  " + PrintableText(cell.chemistry) +
                       "  rated " + FixedText(cell.ratedAmpHours, 3) + " Ah\n";
    char line[256];
    std::snprintf(line, sizeof line, "%3s  %-24s  %9s  %8s  %9s  %9s  %9s  %s\n", "#",
                  "start (UTC)", "Ah", "Wh", "R mOhm", "SoH rated", "SoH first", "run");
    text += line;
    for (const HealthRow& row : health.rows) {
        const CellRunFigures& r = row.run;
        // Eight columns and the percent sign make up the nine of the heading. Ohms times 1000 are
        // milliohms, so 0.0523 prints as 52.3, and a run without a resistance gets a dash.
        std::snprintf(line, sizeof line, "%3d  %-24s  %9s  %8s  %9s  %8s%%  %8s%%  %s\n",
                      row.number, r.startedUtc.c_str(), FixedText(r.ampHours, 4).c_str(),
                      FixedText(r.wattHours, 3).c_str(),
                      r.meanOhms ? FixedText(*r.meanOhms * 1000, 1).c_str() : "-",
                      FixedText(row.ratedPercent, 1).c_str(),
                      FixedText(row.firstPercent, 1).c_str(), r.runId.c_str());
        text += line;
    }
    // Returning here keeps back() below from being called on an empty vector.
    if (health.rows.empty()) return text + "no complete run of this cell\n";
    const HealthRow& last = health.rows.back();
    text += "state of health: " + FixedText(last.ratedPercent, 1) + " % of rated, " +
            FixedText(last.firstPercent, 1) + " % of the first capacity\n";
    if (health.fadePercentPerRun) {
        text += "fade: " + Signed(*health.fadePercentPerRun, 2) + " % of the first capacity a run";
        if (health.fadePercentPer30Days) {
            text += ", " + Signed(*health.fadePercentPer30Days, 2) + " % a 30 days";
        }
        text += "\n";
    }
    if (health.ohmsPerRun) {
        text += "resistance: " + Signed(*health.ohmsPerRun * 1000, 2) + " mOhm a run\n";
    }
    return text;
}

// The state of health against the run number, both ways, with the span of dates.
void SaveHealthPlot(const std::string& path, const ArchivedCell& cell, const CellHealth& health) {
    OverlayPlotData data;
    data.xTitle = "complete run";
    data.yTitle = "state of health (%)";
    data.title = "Cell " + cell.id + ": state of health";
    if (!health.rows.empty()) {
        data.title += ", " + health.rows.front().run.startedUtc.substr(0, 10) + " to " +
                      health.rows.back().run.startedUtc.substr(0, 10);
    }
    OverlayCurve rated{"capacity / rated " + FixedText(cell.ratedAmpHours, 3) + " Ah", {}};
    OverlayCurve first{"capacity / the first run's", {}};
    for (const HealthRow& row : health.rows) {
        rated.points.push_back({static_cast<double>(row.number), row.ratedPercent});
        first.points.push_back({static_cast<double>(row.number), row.firstPercent});
    }
    data.curves = {rated, first};
    // The plot is drawn in memory first, so a failed drawing leaves the file at path untouched.
    const auto bytes = OverlayPlotBytes(path, data);
    if (!bytes) throw CtlFailure(ExitStatus::OutputFailed, "cannot write " + path + ": the plot could not be drawn");
    WriteWholeFile(path, *bytes);
}

}  // namespace

std::vector<double> GradeLimitsFrom(const Arguments& args) {
    const std::string text = args.Value("--grade").value_or("");
    std::vector<double> limits;
    std::size_t at = 0;
    // The bound includes the end of the text, so that a trailing comma leaves an empty part, which
    // is refused. For 95,90 at goes 0, 3, 6 and the loop ends past the length of 5.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        // strtod must use up the whole part, so 95% is refused, and the negated range test also
        // catches NaN.
        if (part.empty() || end != part.c_str() + part.size() || !(value > 0 && value <= 200)) {
            Refuse("--grade takes percentages high to low, 95,90,80");
        }
        // Equal limits are refused too, as the bin between them would be empty.
        if (!limits.empty() && value >= limits.back()) {
            Refuse("--grade takes percentages high to low, 95,90,80");
        }
        limits.push_back(value);
        at = comma + 1;
    }
    return limits;
}

void ShowCell(ArchiveConnection& archive, const Arguments& args) {
    const auto limits = args.Has("--grade") ? GradeLimitsFrom(args) : std::vector<double>{};
    const auto plotPath = args.Value("--plot");
    if (plotPath && !IsPlotFileName(*plotPath)) Refuse("--plot needs a name ending in .svg or .png");
    const std::string id = args.operands.at(1);
    const auto cell = CellNamed(archive, id);
    if (!cell) Refuse("no cell " + PrintableText(id) + " in " + archive.location().shown);
    const CellHealth health = HealthOf(cell->ratedAmpHours, CompleteCellRuns(archive, id));
    std::string text = HealthText(*cell, health);
    if (!limits.empty() && !health.rows.empty()) {
        text += "grade: " + BinName(GradeBin(health.rows.back().ratedPercent, limits), limits) + "\n";
    }
    // The plot comes before the output, so a plot that fails ends the command with nothing on
    // stdout.
    if (plotPath) SaveHealthPlot(*plotPath, *cell, health);
    WriteOut(stdout, text);
}

std::string GradedCellsText(ArchiveConnection& archive, const std::vector<double>& limits) {
    struct Graded {
        std::size_t bin;
        double percent;
        std::string id;
    };
    std::vector<Graded> graded;
    for (const ArchivedCell& cell : Cells(archive)) {
        const CellHealth health = HealthOf(cell.ratedAmpHours, CompleteCellRuns(archive, cell.id));
        if (health.rows.empty()) continue;
        const double percent = health.rows.back().ratedPercent;
        graded.push_back({GradeBin(percent, limits), percent, cell.id});
    }
    // Bin 0 is the highest grade, so bins sort upwards and percentages downwards. Cells equal in
    // both come in no fixed order.
    std::sort(graded.begin(), graded.end(), [](const Graded& a, const Graded& b) {
        return a.bin != b.bin ? a.bin < b.bin : a.percent > b.percent;
    });
    std::string text;
    for (const Graded& g : graded) {
        text += BinName(g.bin, limits) + "  " + PrintableText(g.id) + "  " +
                FixedText(g.percent, 1) + " %\n";
    }
    return text;
}

}  // namespace pelmora::ctl
