/*
 * Writes a run into the archive and reads its samples back, with the run's values bound to
 * placeholders and never spliced into the SQL. InsertRun makes the row in state 'running',
 * InsertSample and InsertStep add rows that refer to it by run_id, and EndRun turns that same row
 * to 'ended'. Since samples and steps reference runs, InsertRun has to come first. Values are
 * bound by position, so a column list, its placeholders and its values change together.
 */
#include "archive/ArchiveRows.h"

namespace pelmora::ctl {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// An absent text becomes a null of string type and so SQL NULL, not an empty string. For
// runs.cell_id the difference matters: a foreign key ignores NULL, while an empty string would
// have to be a cell in the cells table.
QVariant OptionalText(const std::optional<std::string>& text) {
    return text ? QVariant(Text(*text)) : QVariant(QMetaType(QMetaType::QString));
}

}  // namespace

std::int64_t UnixNanoseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// Where the clock's tick is coarser than a nanosecond, the cast cuts off the remainder: with
// microsecond ticks, 1234 ns comes back as 1000 ns.
std::chrono::system_clock::time_point FromUnixNanoseconds(std::int64_t ns) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(ns)));
}

QString UtcText(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC).toString(Qt::ISODateWithMs);
}

// 'running' is a literal, so 18 columns take 17 values. The start is stored as text to read and as
// nanoseconds to sort and subtract. The columns left out here, such as ended_utc and exit_status,
// stay NULL.
void InsertRun(ArchiveConnection& archive, const RunFacts& f, const std::string& processKey) {
    archive.Exec(
        "INSERT INTO runs (run_id, kind, state, started_utc, started_ns, started_mono_ns, host,"
        " process_key, software, command_line, program_text, program_sha256, device_port,"
        " device_by_id, unit, cell_id, rated_ah, cutoff_volts)"
        " VALUES (?, ?, 'running', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Text(f.runId), Text(f.kind), UtcText(f.started),
         QVariant::fromValue<qlonglong>(UnixNanoseconds(f.started)),
         QVariant::fromValue<qlonglong>(f.startedMonoNs), Text(f.host), Text(processKey),
         Text(f.software), Text(f.commandLine), Text(f.programText),
         Text(Sha256Hex(f.programText)), Text(f.devicePort), Text(f.deviceById), f.unit,
         OptionalText(f.cellId), OptionalDouble(f.ratedAmpHours), f.cutoffVolts});
}

// These 13 names follow run_id and seq in InsertSample, which makes its 15 placeholders. A new
// column needs a placeholder and a value there and a read at the matching offset in SampleOf.
const char* const kSampleColumns =
    "test_seconds, unix_ns, volts, amps, cycle_count, step_count, step_index, amp_hours,"
    " watt_hours, ohms, temperature1, temperature2, event";

void InsertSample(ArchiveConnection& archive, const std::string& runId, std::int64_t seq,
                  const ArchiveSample& sample) {
    const BdfRow& row = sample.row;
    const bool point = sample.event.empty();
    // An event stores NULL for volts and amps whatever its row carries, so it cannot pass for a
    // measurement of 0 V.
    const auto measured = [point](double value) { return OptionalDouble(point ? std::optional(value) : std::nullopt); };
    const auto& t = sample.temperatures;
    archive.Exec(QString("INSERT INTO samples (run_id, seq, ") + kSampleColumns +
                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {Text(runId), QVariant::fromValue<qlonglong>(seq), row.testSeconds,
                  QVariant::fromValue<qlonglong>(UnixNanoseconds(row.time)), measured(row.volts),
                  measured(row.dischargeAmps), row.cycleCount, row.stepCount, row.stepIndex,
                  row.dischargedAmpHours, row.dischargedWattHours, OptionalDouble(row.ohms),
                  OptionalDouble(t ? std::optional(t->first) : std::nullopt),
                  OptionalDouble(t ? std::optional(t->second) : std::nullopt), Text(sample.event)});
}

// The argument first is the position of test_seconds in the query. A query that selects one column
// ahead of kSampleColumns passes 1, and volts is then read from position 3.
ArchiveSample SampleOf(const QSqlQuery& q, int first) {
    ArchiveSample sample;
    BdfRow& row = sample.row;
    row.testSeconds = q.value(first).toDouble();
    row.time = FromUnixNanoseconds(q.value(first + 1).toLongLong());
    // The NULL of an event comes back as 0, so look at event, not at volts, to tell the two kinds
    // of row apart.
    row.volts = DoubleOrNone(q.value(first + 2)).value_or(0);
    row.dischargeAmps = DoubleOrNone(q.value(first + 3)).value_or(0);
    row.cycleCount = q.value(first + 4).toInt();
    row.stepCount = q.value(first + 5).toInt();
    row.stepIndex = q.value(first + 6).toInt();
    row.dischargedAmpHours = q.value(first + 7).toDouble();
    row.dischargedWattHours = q.value(first + 8).toDouble();
    row.ohms = DoubleOrNone(q.value(first + 9));
    const auto t1 = DoubleOrNone(q.value(first + 10));
    const auto t2 = DoubleOrNone(q.value(first + 11));
    // The temperatures are a pair: if either is NULL, the sample has none.
    if (t1 && t2) sample.temperatures = LoadTemperatures{*t1, *t2};
    sample.event = q.value(first + 12).toString().toStdString();
    return sample;
}

// The end columns are NOT NULL, so a step is written once, when it is over. A second row with the
// same step_count for the run breaks the primary key.
void InsertStep(ArchiveConnection& archive, const std::string& runId, const StepFacts& s) {
    archive.Exec(
        "INSERT INTO steps (run_id, step_count, step_index, cycle_count, what, start_seconds,"
        " start_amp_hours, start_watt_hours, end_seconds, end_amp_hours, end_watt_hours,"
        " end_key, why, ohms, ohms_uncertainty)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Text(runId), s.count, s.index, s.cycle, Text(s.what), s.startSeconds, s.startAmpHours,
         s.startWattHours, s.endSeconds, s.endAmpHours, s.endWattHours, Text(s.endKey),
         Text(s.why), OptionalDouble(s.ohms), OptionalDouble(s.ohmsUncertainty)});
}

// The row is found by run_id alone: an unknown id updates nothing, and a second call overwrites
// the first end.
void EndRun(ArchiveConnection& archive, const std::string& runId, const RunEnd& end) {
    const auto now = std::chrono::system_clock::now();
    const auto mono = std::chrono::steady_clock::now().time_since_epoch();
    archive.Exec(
        "UPDATE runs SET state = 'ended', ended_utc = ?, ended_mono_ns = ?, exit_status = ?,"
        " end_reason = ?, capacity_ah = ?, energy_wh = ?, summary = ? WHERE run_id = ?",
        {UtcText(now),
         QVariant::fromValue<qlonglong>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(mono).count()),
         end.exitStatus, Text(end.endReason), end.ampHours, end.wattHours, Text(end.summary),
         Text(runId)});
}

}  // namespace pelmora::ctl
