/*
 * Reads runs back out of the archive, from short listings to full details, stored rows and the
 * points of a curve. ListRuns and FindRun start from the same column list and decode it with
 * ListingOf, and FindRun then adds its own columns and fetches the steps with a second query.
 * Values are read by position, so the order of columns in a SELECT and the indexes that read them
 * have to change together.
 */
#include "archive/RunQueries.h"

#include "archive/ArchiveRows.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Std(const QVariant& value) { return value.toString().toStdString(); }

// ListingOf reads these as positions 0 to 10, and FindRun's extra columns start at 11. A column
// added here shifts each index in FindRun.
const char* const kListColumns =
    "SELECT run_id, kind, state, started_utc, started_ns, cell_id, exit_status, end_reason,"
    " capacity_ah, energy_wh, rated_ah";

// Columns that may be NULL become empty optionals, so a run without an exit status stays distinct
// from one that ended with 0. For the plain strings a NULL reads as an empty text.
RunListing ListingOf(const QSqlQuery& q) {
    RunListing run;
    run.runId = Std(q.value(0));
    run.kind = Std(q.value(1));
    run.state = Std(q.value(2));
    run.startedUtc = Std(q.value(3));
    run.startedNs = q.value(4).toLongLong();
    if (!q.value(5).isNull()) run.cellId = Std(q.value(5));
    if (!q.value(6).isNull()) run.exitStatus = q.value(6).toInt();
    run.endReason = Std(q.value(7));
    run.ampHours = DoubleOrNone(q.value(8));
    run.wattHours = DoubleOrNone(q.value(9));
    run.ratedAmpHours = DoubleOrNone(q.value(10));
    return run;
}

std::vector<StepFacts> StepsOf(ArchiveConnection& archive, const std::string& runId) {
    QSqlQuery q = archive.Exec(
        "SELECT step_count, step_index, cycle_count, what, start_seconds, start_amp_hours,"
        " start_watt_hours, end_seconds, end_amp_hours, end_watt_hours, end_key, why, ohms,"
        " ohms_uncertainty FROM steps WHERE run_id = ? ORDER BY step_count",
        {Text(runId)});
    std::vector<StepFacts> steps;
    while (q.next()) {
        // Filled by position: the SELECT above lists its columns in the order in which StepFacts
        // declares its members.
        steps.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                         Std(q.value(3)), q.value(4).toDouble(), q.value(5).toDouble(),
                         q.value(6).toDouble(), q.value(7).toDouble(), q.value(8).toDouble(),
                         q.value(9).toDouble(), Std(q.value(10)), Std(q.value(11)),
                         DoubleOrNone(q.value(12)), DoubleOrNone(q.value(13))});
    }
    return steps;
}

}  // namespace

std::vector<RunListing> ListRuns(ArchiveConnection& archive, const RunFilter& filter) {
    // The condition that always holds lets each filter below append its own AND, whichever of them
    // are set.
    QString sql = QString(kListColumns) + " FROM runs WHERE 1 = 1";
    QVariantList values;
    if (filter.cellId) {
        sql += " AND cell_id = ?";
        values.push_back(Text(*filter.cellId));
    }
    if (filter.sinceNs) {
        sql += " AND started_ns >= ?";
        values.push_back(QVariant::fromValue<qlonglong>(*filter.sinceNs));
    }
    // The run id breaks ties between runs with the same start, which keeps the order the same from
    // call to call.
    QSqlQuery q = archive.Exec(sql + " ORDER BY started_ns, run_id", values);
    std::vector<RunListing> runs;
    while (q.next()) runs.push_back(ListingOf(q));
    return runs;
}

RunDetail FindRun(ArchiveConnection& archive, const std::string& idOrPrefix) {
    // Only lowercase hex digits and hyphens pass. This also keeps % and _ out of the LIKE pattern
    // below, where they would act as wildcards and match other runs.
    if (idOrPrefix.empty() || idOrPrefix.find_first_not_of("0123456789abcdef-") != std::string::npos) {
        throw CtlFailure(ExitStatus::Usage, "'" + idOrPrefix + "' is not a run id");
    }
    // Two rows are enough to tell a unique prefix from an ambiguous one, so the query stops there.
    QSqlQuery q = archive.Exec(
        QString(kListColumns) +
            ", ended_utc, host, software, command_line, program_text, program_sha256,"
            " device_port, device_by_id, unit, calibration, summary, cutoff_volts,"
            " (SELECT COUNT(*) FROM samples s WHERE s.run_id = runs.run_id), metadata_json"
            " FROM runs WHERE run_id LIKE ? ORDER BY run_id LIMIT 2",
        {Text(idOrPrefix + "%")});
    if (!q.next()) throw CtlFailure(ExitStatus::Usage, "no run " + idOrPrefix + " in " + archive.location().shown);
    RunDetail run;
    run.listing = ListingOf(q);
    run.endedUtc = Std(q.value(11));
    run.host = Std(q.value(12));
    run.software = Std(q.value(13));
    run.commandLine = Std(q.value(14));
    run.programText = Std(q.value(15));
    run.programSha256 = Std(q.value(16));
    run.devicePort = Std(q.value(17));
    run.deviceById = Std(q.value(18));
    run.unit = q.value(19).toInt();
    run.calibration = Std(q.value(20));
    run.summary = Std(q.value(21));
    run.cutoffVolts = q.value(22).toDouble();
    run.samples = q.value(23).toLongLong();
    run.metadataJson = Std(q.value(24));
    // A second row means the prefix is ambiguous: "3f" fails when one id begins with 3f0 and
    // another with 3fa. The details read so far are dropped with the exception.
    if (q.next()) throw CtlFailure(ExitStatus::Usage, idOrPrefix + " names more than one run");
    q.finish();
    // The steps are looked up by the full id from the row found, since the caller may have given a
    // mere prefix and StepsOf compares for equality.
    run.steps = StepsOf(archive, run.listing.runId);
    return run;
}

std::vector<ArchiveSample> RunRows(ArchiveConnection& archive, const std::string& runId) {
    // kSampleColumns and SampleOf belong together: SampleOf has to find the columns in the order
    // that list gives them.
    QSqlQuery q = archive.Exec(QString("SELECT ") + kSampleColumns +
                                   " FROM samples WHERE run_id = ? ORDER BY seq",
                               {Text(runId)});
    std::vector<ArchiveSample> rows;
    while (q.next()) rows.push_back(SampleOf(q));
    return rows;
}

}  // namespace pelmora::ctl

namespace pelmora::ctl {

std::vector<CurveSample> RunCurve(ArchiveConnection& archive, const std::string& runId) {
    QSqlQuery q = archive.Exec(
        "SELECT test_seconds, volts, amp_hours, watt_hours FROM samples"
        " WHERE run_id = ? AND event = '' AND volts IS NOT NULL ORDER BY seq",
        {QString::fromStdString(runId)});
    std::vector<CurveSample> curve;
    while (q.next()) {
        curve.push_back({q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(),
                         q.value(3).toDouble()});
    }
    return curve;
}

}  // namespace pelmora::ctl
