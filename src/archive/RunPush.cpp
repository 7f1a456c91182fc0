/*
 * Copies finished runs from one archive to another. PushRuns lists the source's runs first, then
 * takes them one at a time: inside a transaction of the target it looks for the run id and, if
 * that is absent, copies the cell, the run, its samples and its steps. The table descriptions
 * drive both the SELECT on the source and the INSERT on the target, so the copying code knows
 * nothing of single columns.
 */
#include "archive/RunPush.h"

#include <vector>

namespace pelmora::ctl {

namespace {

// Rows go over in statements of this many, so that a long run costs few round trips.
constexpr int kRowsAStatement = 200;

// The same column text is used to read and to insert, so value i of a source row lands in column i
// of the target. The count must equal the number of names in that text, since it sets both the
// values read from a row and the placeholders made for it.
struct TableCopy {
    const char* table;
    const char* columns;
    int count;
    const char* where;  // selects the run's rows, its one parameter the run id
};

const TableCopy kRun{"runs",
                     "run_id, kind, state, started_utc, started_ns, started_mono_ns, ended_utc,"
                     " ended_mono_ns, host, process_key, software, command_line, program_text,"
                     " program_sha256, device_port, device_by_id, unit, calibration, cell_id,"
                     " rated_ah, cutoff_volts, exit_status, end_reason, capacity_ah, energy_wh,"
                     " summary, metadata_json",
                     27, "run_id = ?"};
const TableCopy kSamples{"samples",
                         "run_id, seq, test_seconds, unix_ns, volts, amps, cycle_count,"
                         " step_count, step_index, amp_hours, watt_hours, ohms, temperature1,"
                         " temperature2, event",
                         15, "run_id = ? ORDER BY seq"};
const TableCopy kSteps{"steps",
                       "run_id, step_count, step_index, cycle_count, what, start_seconds,"
                       " start_amp_hours, start_watt_hours, end_seconds, end_amp_hours,"
                       " end_watt_hours, end_key, why, ohms, ohms_uncertainty",
                       15, "run_id = ? ORDER BY step_count"};
const TableCopy kCell{"cells", "cell_id, chemistry, rated_ah, note, added_utc", 5, "cell_id = ?"};

// Builds the VALUES list: 3 columns and 2 rows give "(?, ?, ?), (?, ?, ?)".
QString Placeholders(int columns, int rows) {
    QString one = "(";
    for (int i = 0; i < columns; ++i) one += i == 0 ? "?" : ", ?";
    one += ")";
    QString all;
    for (int r = 0; r < rows; ++r) all += (r == 0 ? "" : ", ") + one;
    return all;
}

// The values hold the rows end to end, so their number must be rows times the column count. Zero
// rows return early, because an INSERT with nothing after VALUES is not valid SQL.
void Flush(ArchiveConnection& to, const TableCopy& copy, QVariantList& values, int rows) {
    if (rows == 0) return;
    to.Exec(QString("INSERT INTO ") + copy.table + " (" + copy.columns + ") VALUES " +
                Placeholders(copy.count, rows),
            values);
    values.clear();
}

void CopyRows(ArchiveConnection& from, ArchiveConnection& to, const TableCopy& copy,
              const QString& key) {
    QSqlQuery q = from.Exec(QString("SELECT ") + copy.columns + " FROM " + copy.table +
                                " WHERE " + copy.where,
                            {key});
    QVariantList values;
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < copy.count; ++i) values.push_back(q.value(i));
        if (++rows == kRowsAStatement) {
            Flush(to, copy, values, rows);
            rows = 0;
        }
    }
    // Sends the remainder: 450 rows go over as 200, 200 and 50, while after exactly 400 nothing is
    // left and this call does nothing.
    Flush(to, copy, values, rows);
}

// Table and key become part of the SQL text and must be names fixed in the code; the value alone
// is bound.
bool Has(ArchiveConnection& archive, const char* table, const char* key, const QString& value) {
    QSqlQuery q = archive.Exec(QString("SELECT 1 FROM ") + table + " WHERE " + key + " = ?", {value});
    return q.next();
}

}  // namespace

PushCount PushRuns(ArchiveConnection& from, ArchiveConnection& to,
                   const std::function<void(const std::string& runId)>& copied) {
    std::vector<std::pair<QString, QVariant>> runs;
    {
        QSqlQuery q = from.Exec("SELECT run_id, cell_id, state FROM runs ORDER BY started_ns, run_id");
        while (q.next()) {
            if (q.value(2).toString() == "running") {
                // An empty id stands for a run still marked as running, so the loop below can
                // count it without copying it.
                runs.emplace_back(QString(), QVariant());
                continue;
            }
            runs.emplace_back(q.value(0).toString(), q.value(1));
        }
    }
    PushCount count;
    for (const auto& [runId, cellId] : runs) {
        if (runId.isEmpty()) {
            ++count.running;
            continue;
        }
        bool there = false;
        // The lookup and the inserts share one transaction, so a run id found in the target means
        // that its samples and steps are there too.
        to.Transaction([&] {
            there = Has(to, "runs", "run_id", runId);
            if (there) return;
            // A cell the target already has keeps its row there; the source's version does not
            // overwrite it.
            if (!cellId.isNull() && !Has(to, "cells", "cell_id", cellId.toString())) {
                CopyRows(from, to, kCell, cellId.toString());
            }
            CopyRows(from, to, kRun, runId);
            CopyRows(from, to, kSamples, runId);
            CopyRows(from, to, kSteps, runId);
        });
        if (there) {
            ++count.there;
        } else {
            ++count.copied;
            // Called after the transaction has returned, so a run is reported once it is
            // committed.
            copied(runId.toStdString());
        }
    }
    return count;
}

}  // namespace pelmora::ctl
