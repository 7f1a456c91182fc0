/*
 * Holds the SQL that builds the archive's tables, as one ordered list made on the first call and
 * shared by later callers. The length of the list is the schema version, so its single entry makes
 * version 1 and appending another makes version 2. Within the entry the order counts too: cells
 * comes before runs, and runs before samples and steps, because PostgreSQL refuses a reference to
 * a table that does not exist yet.
 */
#include "archive/ArchiveSchema.h"

namespace pelmora::ctl {

// Types both engines read alike: BIGINT for counts and nanoseconds, DOUBLE PRECISION for
// measured values (so that a value read back is the double that was written), TEXT for the
// rest. Never change a migration that has shipped: add one after it.
const std::vector<Migration>& ArchiveMigrations() {
    // A migration's position is its meaning: entry 0 leads from version 0 to 1, so inserting or
    // reordering entries would make existing archives skip or repeat steps. In runs, the end
    // columns, calibration and metadata_json allow NULL because InsertRun does not supply them;
    // NOT NULL there would refuse every new run. In samples, volts and amps allow NULL for events.
    // The index runs_by_cell matches the query of CompleteCellRuns, which picks by cell_id and
    // sorts by started_ns.
    static const std::vector<Migration> migrations{
        {{
            "CREATE TABLE cells ("
            " cell_id TEXT PRIMARY KEY,"
            " chemistry TEXT NOT NULL,"
            " rated_ah DOUBLE PRECISION NOT NULL,"
            " note TEXT NOT NULL,"
            " added_utc TEXT NOT NULL)",
            "CREATE TABLE runs ("
            " run_id TEXT PRIMARY KEY,"
            " kind TEXT NOT NULL,"
            " state TEXT NOT NULL,"
            " started_utc TEXT NOT NULL,"
            " started_ns BIGINT NOT NULL,"
            " started_mono_ns BIGINT NOT NULL,"
            " ended_utc TEXT,"
            " ended_mono_ns BIGINT,"
            " host TEXT NOT NULL,"
            " process_key TEXT NOT NULL,"
            " software TEXT NOT NULL,"
            " command_line TEXT NOT NULL,"
            " program_text TEXT NOT NULL,"
            " program_sha256 TEXT NOT NULL,"
            " device_port TEXT NOT NULL,"
            " device_by_id TEXT NOT NULL,"
            " unit BIGINT NOT NULL,"
            " calibration TEXT,"
            " cell_id TEXT REFERENCES cells (cell_id),"
            " rated_ah DOUBLE PRECISION,"
            " cutoff_volts DOUBLE PRECISION NOT NULL,"
            " exit_status BIGINT,"
            " end_reason TEXT,"
            " capacity_ah DOUBLE PRECISION,"
            " energy_wh DOUBLE PRECISION,"
            " summary TEXT,"
            " metadata_json TEXT)",
            "CREATE INDEX runs_by_cell ON runs (cell_id, started_ns)",
            "CREATE INDEX runs_by_start ON runs (started_ns)",
            // One row of the run's Battery Data Format file: a sample, or an event when
            // event is not empty.
            "CREATE TABLE samples ("
            " run_id TEXT NOT NULL REFERENCES runs (run_id),"
            " seq BIGINT NOT NULL,"
            " test_seconds DOUBLE PRECISION NOT NULL,"
            " unix_ns BIGINT NOT NULL,"
            " volts DOUBLE PRECISION,"
            " amps DOUBLE PRECISION,"
            " cycle_count BIGINT NOT NULL,"
            " step_count BIGINT NOT NULL,"
            " step_index BIGINT NOT NULL,"
            " amp_hours DOUBLE PRECISION NOT NULL,"
            " watt_hours DOUBLE PRECISION NOT NULL,"
            " ohms DOUBLE PRECISION,"
            " temperature1 DOUBLE PRECISION,"
            " temperature2 DOUBLE PRECISION,"
            " event TEXT NOT NULL,"
            " PRIMARY KEY (run_id, seq))",
            "CREATE TABLE steps ("
            " run_id TEXT NOT NULL REFERENCES runs (run_id),"
            " step_count BIGINT NOT NULL,"
            " step_index BIGINT NOT NULL,"
            " cycle_count BIGINT NOT NULL,"
            " what TEXT NOT NULL,"
            " start_seconds DOUBLE PRECISION NOT NULL,"
            " start_amp_hours DOUBLE PRECISION NOT NULL,"
            " start_watt_hours DOUBLE PRECISION NOT NULL,"
            " end_seconds DOUBLE PRECISION NOT NULL,"
            " end_amp_hours DOUBLE PRECISION NOT NULL,"
            " end_watt_hours DOUBLE PRECISION NOT NULL,"
            " end_key TEXT NOT NULL,"
            " why TEXT NOT NULL,"
            " ohms DOUBLE PRECISION,"
            " ohms_uncertainty DOUBLE PRECISION,"
            " PRIMARY KEY (run_id, step_count))",
        }},
    };
    // The list is constant and lives until the program exits, so callers may keep the reference.
    return migrations;
}

}  // namespace pelmora::ctl
