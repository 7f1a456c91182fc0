/*
 * Turns one archived run into a PDF. The run and its rows are fetched first, then each section is
 * built as plain text lines from that data, the plot is drawn to PNG bytes, and the whole is
 * rendered in memory before the output path is touched. The section builders read the same run and
 * share no state, so their order matters only for the layout.
 */
#include "programs/RunReport.h"

#include <sstream>

#include "archive/RunQueries.h"
#include "master/ExitStatus.h"
#include "plot/DischargePlot.h"
#include "plot/RunReportPdf.h"
#include "programs/ArchivedRun.h"
#include "records/NumberText.h"
#include "records/Timestamp.h"
#include "records/WholeFile.h"

namespace pelmora::ctl {

namespace {

// An empty text gives no lines, and a newline at the very end adds no empty one: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ReportSection Summary(const RunDetail& run, const std::vector<ArchiveSample>& rows) {
    const RunListing& l = run.listing;
    // The duration is the test time of the last row, so the rows must come in time order. Event
    // rows count here too, unlike in the plot. A run without rows shows a duration of 0.
    const double seconds = rows.empty() ? 0 : rows.back().row.testSeconds;
    ReportSection s{"Summary", {}, false};
    s.lines.push_back("run " + l.runId + " (" + l.kind + "), " + l.state +
                      (l.exitStatus ? ", exit status " + std::to_string(*l.exitStatus) : ""));
    s.lines.push_back("cell: " + l.cellId.value_or("none given"));
    s.lines.push_back("start " + l.startedUtc + ", end " + (run.endedUtc.empty() ? "-" : run.endedUtc) +
                      ", duration " + ElapsedText(seconds));
    s.lines.push_back("stopped: " + l.endReason);
    std::string capacity = "capacity: " + (l.ampHours ? FixedText(*l.ampHours, 4) + " Ah" : "-") +
                           ", energy: " + (l.wattHours ? FixedText(*l.wattHours, 3) + " Wh" : "-");
    // The share needs both numbers, so it is left off when either is absent. With 2 Ah drawn of a
    // rated 2.5 Ah it is 100 * 2 / 2.5, or 80.0 %.
    if (l.ratedAmpHours && l.ampHours) {
        capacity += ", " + FixedText(100 * *l.ampHours / *l.ratedAmpHours, 1) + " % of the rated " +
                    FixedText(*l.ratedAmpHours, 3) + " Ah";
    }
    s.lines.push_back(capacity);
    s.lines.push_back("samples and events: " + std::to_string(run.samples));
    return s;
}

// The verdict is worked out anew from the stored program text and the run's totals, so it depends
// on that text still being readable by RunVerdict.
ReportSection PassSection(const RunDetail& run) {
    ReportSection s{"Pass or fail", {}, false};
    const RunListing& l = run.listing;
    try {
        // Totals the archive lacks go in as 0. The last argument tells RunVerdict whether the run
        // reached the state "ended".
        s.lines = VerdictLines(RunVerdict(run.programText, l.ampHours.value_or(0),
                                          l.wattHours.value_or(0), l.ratedAmpHours, run.steps,
                                          l.state == "ended"));
    } catch (const CtlFailure& failure) {
        // A CtlFailure becomes the section's text, so one program that cannot be judged does not
        // cost the reader the rest of the report.
        s.lines.push_back(failure.what());
        return s;
    }
    if (s.lines.empty()) s.lines.push_back("the program states no limits ([pass])");
    return s;
}

std::optional<std::string> Plot(const RunDetail& run, const std::vector<ArchiveSample>& rows) {
    DischargePlotData data;
    data.cutoffVolts = run.cutoffVolts;
    data.title = "Run " + run.listing.runId.substr(0, 8) + " (" + run.listing.kind + ")";
    data.subtitle = run.listing.endReason;
    for (const ArchiveSample& sample : rows) {
        // Rows that carry an event mark a moment in the run and are kept out of the curve.
        if (sample.event.empty()) {
            data.points.push_back({sample.row.testSeconds, sample.row.volts, sample.row.dischargeAmps});
        }
    }
    ProgramMarks marks;
    // Starts at the second step, because a boundary lies between two steps: three steps give two
    // marks, and a run with one step or none gives no marks.
    for (std::size_t i = 1; i < run.steps.size(); ++i) {
        marks.boundaries.push_back(run.steps[i].startSeconds);
    }
    return DischargePlotBytes("report.png", data, marks);
}

// The totals stored with a step run on from the start of the run, so a step's own share is end
// less start: 1.25 Ah to 2 Ah is shown as 0.7500 Ah.
ReportSection Steps(const RunDetail& run) {
    ReportSection s{"Steps", {}, true};
    for (const StepFacts& step : run.steps) {
        s.lines.push_back(std::to_string(step.count) + ". (" + std::to_string(step.index) +
                          ", cycle " + std::to_string(step.cycle) + ") " + step.what + ": " +
                          FixedText(step.startSeconds, 1) + " s to " + FixedText(step.endSeconds, 1) +
                          " s, " + FixedText(step.endAmpHours - step.startAmpHours, 4) + " Ah, " +
                          FixedText(step.endWattHours - step.startWattHours, 3) + " Wh; " + step.why);
    }
    if (s.lines.empty()) s.lines.push_back("(a discharge: one step, as in the summary)");
    return s;
}

// Lists the steps that yielded a resistance, converted from ohms to milliohms: 0.0253 becomes
// 25.30 mOhm. The charge given with it is what had been drawn when that step began, which places
// the value on the discharge.
ReportSection ResistanceSection(const RunDetail& run) {
    ReportSection s{"Internal resistance", {}, true};
    for (const StepFacts& step : run.steps) {
        if (!step.ohms) continue;
        s.lines.push_back("step " + std::to_string(step.count) + ": " +
                          FixedText(*step.ohms * 1000, 2) + " mOhm" +
                          (step.ohmsUncertainty ? " +/- " + FixedText(*step.ohmsUncertainty * 1000, 2) + " mOhm" : "") +
                          " after " + FixedText(step.startAmpHours, 4) + " Ah");
    }
    if (s.lines.empty()) s.lines.push_back("none measured");
    return s;
}

// Puts the sections in reading order: data.first holds the summary and verdict, data.then the
// details. The third value of a section is true for those whose lines are listings, such as the
// program text, and false for running text.
RunReportData ReportOf(const RunDetail& run, const std::vector<ArchiveSample>& rows) {
    RunReportData data;
    data.title = "Run report " + run.listing.runId;
    data.first = {Summary(run, rows), PassSection(run)};
    data.plotPng = Plot(run, rows);
    ReportSection program{"Program (sha256 " + run.programSha256 + ")", LinesOf(run.programText), true};
    data.then = {Steps(run),
                 ResistanceSection(run),
                 program,
                 {"Calibration (holding registers at the start)", {run.calibration.empty() ? "not read" : run.calibration}, false},
                 {"Device", {run.devicePort + (run.deviceById.empty() ? "" : " (" + run.deviceById + ")") +
                                 ", unit " + std::to_string(run.unit)}, false},
                 {"Software", {run.software + " on " + run.host, run.commandLine}, false},
                 {"Summary as printed", LinesOf(run.summary), true}};
    return data;
}

}  // namespace

void WriteRunReport(ArchiveConnection& archive, const std::string& idOrPrefix,
                    const std::string& path) {
    const RunDetail run = FindRun(archive, idOrPrefix);
    // Rows are looked up by the full id from the run found, since idOrPrefix may be just its
    // beginning.
    const auto bytes = RunReportPdfBytes(ReportOf(run, RunRows(archive, run.listing.runId)));
    // Checked before WriteWholeFile, so a report that fails to draw leaves a file already at path
    // as it was.
    if (!bytes) {
        throw CtlFailure(ExitStatus::OutputFailed, "cannot write " + path + ": the report could not be drawn");
    }
    WriteWholeFile(path, *bytes);
}

}  // namespace pelmora::ctl
