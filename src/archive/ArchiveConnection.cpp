#include "archive/ArchiveConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <atomic>
#include <chrono>
#include <thread>

#include "archive/ArchiveSchema.h"
#include "archive/ProcessIdentity.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

// Two runs on two loads write one file: a writer waits this long for the other's commit.
constexpr int kBusyMilliseconds = 10000;

// The key of the lock that lets one program at a time bring a PostgreSQL archive forward.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7350467267526574)";

QString NextConnectionName() {
    static std::atomic<int> count{0};
    return QString("pelmora-archive-%1").arg(count++);
}

}  // namespace

QVariant NullDouble() { return QVariant(QMetaType(QMetaType::Double)); }

QVariant OptionalDouble(const std::optional<double>& value) {
    return value ? QVariant(*value) : NullDouble();
}

std::optional<double> DoubleOrNone(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toDouble();
}

ArchiveConnection::ArchiveConnection(const ArchiveLocation& location)
    : where(location), name(NextConnectionName()) {
    if (where.engine == ArchiveEngine::Sqlite) {
        const QString dir = QFileInfo(QString::fromStdString(where.path)).absolutePath();
        if (!QDir().mkpath(dir)) Fail("cannot make the directory " + dir.toStdString());
        db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(QString::fromStdString(where.path));
        db.setConnectOptions(QString("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyMilliseconds));
    } else {
        db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setConnectOptions(QString::fromStdString(where.connectOptions));
    }
    if (!db.open()) Fail(db.lastError().text().toStdString());
    if (where.engine == ArchiveEngine::Sqlite) {
        UseWriteAheadLog();
        // A commit survives a power loss.
        Exec("PRAGMA synchronous=FULL");
        Exec("PRAGMA foreign_keys=ON");
    } else {
        Exec("SET client_min_messages = warning");
    }
    Migrate();
    MarkInterrupted();
}

ArchiveConnection::~ArchiveConnection() {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void ArchiveConnection::Fail(const std::string& what) const {
    throw CtlFailure(ExitStatus::OutputFailed, "archive " + where.shown + ": " + what);
}

QSqlQuery ArchiveConnection::Exec(const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // PostgreSQL prepares no statement of its own (SET, BEGIN, CREATE): those go as they are.
    if (values.isEmpty()) {
        if (!query.exec(sql)) Fail(query.lastError().text().toStdString());
        return query;
    }
    if (!query.prepare(sql)) Fail(query.lastError().text().toStdString());
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec()) Fail(query.lastError().text().toStdString());
    return query;
}

void ArchiveConnection::Transaction(const std::function<void()>& work) {
    // IMMEDIATE takes the write lock at the start, waiting out another writer; a deferred
    // transaction that reads first could only fail when it came to write.
    Exec(where.engine == ArchiveEngine::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        work();
        Exec("COMMIT");
    } catch (...) {
        QSqlQuery(db).exec("ROLLBACK");
        throw;
    }
}

// WAL: readers never block the run's writer. Switching a new file to it takes the whole
// file for a moment, which SQLite does not wait for as it waits for a write: two programs
// that open a new archive at once try again until the busy time is up.
void ArchiveConnection::UseWriteAheadLog() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    for (;;) {
        QSqlQuery wal(db);
        if (wal.exec("PRAGMA journal_mode=WAL") && wal.next()) {
            if (wal.value(0).toString() == "wal") return;
            Fail("cannot use write-ahead logging (is its directory writable?)");
        }
        if (std::chrono::steady_clock::now() > deadline) Fail(wal.lastError().text().toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ArchiveConnection::Migrate() {
    Transaction([&] {
        // Two programs that open a new lab at once would both create the tables, and one
        // would fail on the other's: the second waits until the first has committed. SQLite's
        // BEGIN IMMEDIATE already lets one writer in at a time.
        if (where.engine == ArchiveEngine::Postgres) Exec(kMigrationLock);
        Exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
        QSqlQuery held = Exec("SELECT version FROM schema_version");
        int version = 0;
        if (held.next()) {
            version = held.value(0).toInt();
        } else {
            Exec("INSERT INTO schema_version (version) VALUES (0)");
        }
        held.finish();
        const auto& migrations = ArchiveMigrations();
        if (version > ArchiveSchemaVersion()) {
            Fail("its schema version " + std::to_string(version) +
                 " is newer than this program's " + std::to_string(ArchiveSchemaVersion()));
        }
        if (version == ArchiveSchemaVersion()) return;
        for (int v = version; v < ArchiveSchemaVersion(); ++v) {
            for (const QString& statement : migrations[static_cast<std::size_t>(v)].statements) {
                Exec(statement);
            }
        }
        Exec("UPDATE schema_version SET version = ?", {ArchiveSchemaVersion()});
    });
}

void ArchiveConnection::MarkInterrupted() {
    std::vector<std::pair<QString, QString>> running;
    {
        QSqlQuery query = Exec("SELECT run_id, process_key FROM runs WHERE state = 'running' "
                               "AND host = ?",
                               {QString::fromStdString(HostName())});
        while (query.next()) running.emplace_back(query.value(0).toString(), query.value(1).toString());
    }
    for (const auto& [runId, key] : running) {
        if (ProcessAlive(key.toStdString())) continue;
        Exec("UPDATE runs SET state = 'interrupted', end_reason = 'interrupted' "
             "WHERE run_id = ? AND state = 'running'",
             {runId});
    }
}

}  // namespace pelmora::ctl
