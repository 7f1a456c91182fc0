#include "archive/BdfExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


namespace pelmora::ctl {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QJsonValue Optional(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject StepObject(const StepFacts& s) {
    return {{"step_count", s.count},
            {"step_index", s.index},
            {"cycle_count", s.cycle},
            {"what", Text(s.what)},
            {"start_s", s.startSeconds},
            {"end_s", s.endSeconds},
            {"charge_ah", s.endAmpHours - s.startAmpHours},
            {"energy_wh", s.endWattHours - s.startWattHours},
            {"ends_by", Text(s.endKey)},
            {"why", Text(s.why)},
            {"resistance_ohm", Optional(s.ohms)},
            {"resistance_uncertainty_ohm", Optional(s.ohmsUncertainty)}};
}

}  // namespace

std::string BdfCsvText(const std::vector<ArchiveSample>& rows) {
    std::vector<BdfRow> points;
    for (const ArchiveSample& sample : rows) {
        if (sample.event.empty()) points.push_back(sample.row);
    }
    return BdfCsvBytes(points);
}

std::string BdfMetadataText(const RunDetail& run, const std::optional<ArchivedCell>& cell,
                            const std::vector<ArchiveSample>& rows) {
    if (!run.metadataJson.empty()) return run.metadataJson;
    QJsonArray steps;
    for (const StepFacts& s : run.steps) steps.append(StepObject(s));
    QJsonArray events;
    for (const ArchiveSample& sample : rows) {
        if (sample.event.empty()) continue;
        events.append(QJsonObject{{"test_time_s", sample.row.testSeconds}, {"text", Text(sample.event)}});
    }
    QJsonObject cellObject;
    if (cell) {
        cellObject = {{"id", Text(cell->id)},
                      {"chemistry", Text(cell->chemistry)},
                      {"rated_capacity_ah", cell->ratedAmpHours},
                      {"note", Text(cell->note)}};
    }
    const RunListing& l = run.listing;
    const QJsonObject root{
        {"run_id", Text(l.runId)},
        {"kind", Text(l.kind)},
        {"state", Text(l.state)},
        {"start_utc", Text(l.startedUtc)},
        {"end_utc", Text(run.endedUtc)},
        {"host", Text(run.host)},
        {"software", Text(run.software)},
        {"command_line", Text(run.commandLine)},
        {"program", QJsonObject{{"text", Text(run.programText)},
                                {"sha256", Text(run.programSha256)}}},
        {"device", QJsonObject{{"port", Text(run.devicePort)},
                               {"by_id", Text(run.deviceById)},
                               {"unit", run.unit}}},
        {"calibration", Text(run.calibration)},
        {"cell", cell ? QJsonValue(cellObject) : QJsonValue()},
        {"rated_capacity_ah", Optional(l.ratedAmpHours)},
        {"exit_status", l.exitStatus ? QJsonValue(*l.exitStatus) : QJsonValue()},
        {"end_reason", Text(l.endReason)},
        {"capacity_ah", Optional(l.ampHours)},
        {"energy_wh", Optional(l.wattHours)},
        {"steps", steps},
        {"events", events},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace pelmora::ctl
