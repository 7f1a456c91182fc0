#include "archive/BdfExport.h"

#include "archive/ArchiveRows.h"
#include "records/BdfMetadata.h"

namespace pelmora::ctl {

namespace {

// The software column names the program before its version; the metadata adds the name itself.
std::string VersionOf(const std::string& software) {
    const std::string name = "pelmora-ctl ";
    return software.starts_with(name) ? software.substr(name.size()) : software;
}

BdfStep StepOf(const StepFacts& s) {
    auto [kind, value] = BdfStepKindAndValue(s.what);
    return {s.count,      s.index,  s.cycle, std::move(kind), std::move(value), s.startSeconds,
            s.endSeconds, s.endKey, s.why,   s.ohms,          s.ohmsUncertainty};
}

// The archive keeps how the run was asked for (its command line) where the live file has
// the plan, and a discharge's setting where a run has its program's text.
BdfMetadata MetadataOf(const RunDetail& run, const std::vector<ArchiveSample>& rows) {
    const RunListing& l = run.listing;
    BdfMetadata m;
    m.softwareVersion = VersionOf(run.software);
    m.command = l.kind;
    m.plan = run.commandLine;
    if (l.kind == "run") m.programText = run.programText;
    m.ratedCapacityAh = l.ratedAmpHours;
    m.cutoffVolts = run.cutoffVolts;
    m.cell = l.cellId;
    m.start = FromUnixNanoseconds(l.startedNs);
    if (const auto registers = CalibrationRegisters(run.calibration)) {
        m.load = BdfLoad{.device = run.devicePort, .unit = run.unit, .calibration = *registers};
    }
    for (const StepFacts& s : run.steps) m.steps.push_back(StepOf(s));
    for (const ArchiveSample& sample : rows) {
        if (sample.event.empty()) continue;
        m.events.push_back({sample.row.testSeconds, sample.row.time, sample.event});
    }
    m.exitStatus = l.exitStatus;
    m.stopped = l.endReason;
    return m;
}

}  // namespace

std::string BdfCsvText(const std::vector<ArchiveSample>& rows) {
    std::vector<BdfRow> points;
    for (const ArchiveSample& sample : rows) {
        if (sample.event.empty()) points.push_back(sample.row);
    }
    return BdfCsvBytes(points);
}

std::string BdfMetadataText(const RunDetail& run, const std::vector<ArchiveSample>& rows) {
    if (!run.metadataJson.empty()) return run.metadataJson;
    return BdfMetadataJson(MetadataOf(run, rows));
}

}  // namespace pelmora::ctl
