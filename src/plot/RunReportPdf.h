#pragma once

// A run's report as a PDF document: a title, sections of text lines and a plot, flowing onto
// as many A4 pages as they need.

#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct ReportSection {
    std::string heading;
    std::vector<std::string> lines;
    bool monospace = false;  // a program's text, a table
};

struct RunReportData {
    std::string title;
    std::vector<ReportSection> first;  // before the plot
    std::optional<std::string> plotPng;
    std::vector<ReportSection> then;
};

// Nothing when it cannot be painted.
std::optional<std::string> RunReportPdfBytes(const RunReportData& data);

}  // namespace pelmora::ctl
