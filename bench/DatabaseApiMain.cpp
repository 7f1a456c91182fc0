// Qt SQL against SQLite's own C library on the same work, for the choice of one database
// API: 200,000 sample rows written in one transaction (a statement prepared once, and our
// archive's way of one prepare a row) and read back, in a file of their own each.
#include <sqlite3.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 200000;
constexpr const char* kTable =
    "CREATE TABLE samples (run_id TEXT NOT NULL, seq BIGINT NOT NULL, test_seconds DOUBLE "
    "PRECISION, volts DOUBLE PRECISION, amps DOUBLE PRECISION, amp_hours DOUBLE PRECISION, "
    "event TEXT NOT NULL, PRIMARY KEY (run_id, seq))";
constexpr const char* kInsert = "INSERT INTO samples VALUES (?, ?, ?, ?, ?, ?, ?)";
// Every row carries this one run id, so the read-back by run id returns all the rows, and seq
// alone keeps the primary key unique.
const char* const kRun = "5d0c3e4a-32d5-4ffa-8079-32349f3b4ea2";

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Times the write and the read through Qt. The inner block matters: the database handle and its
// queries must be gone before removeDatabase, or Qt warns that the connection is still in use.
void WithQtSql(const std::string& path, bool prepareOnce) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(QString::fromStdString(path));
        db.open();
        QSqlQuery(db).exec(kTable);
        const auto start = Clock::now();
        db.transaction();
        QSqlQuery once(db);
        once.prepare(kInsert);
        for (int i = 0; i < kRows; ++i) {
            // Built on every pass in both modes, so the two differ only in the prepare and the
            // statement used.
            QSqlQuery each(db);
            QSqlQuery& q = prepareOnce ? once : each;
            if (!prepareOnce) q.prepare(kInsert);
            q.addBindValue(QString(kRun));
            q.addBindValue(QVariant::fromValue<qlonglong>(i));
            q.addBindValue(i * 0.1);
            q.addBindValue(12.6 - i * 1e-6);
            q.addBindValue(2.0);
            q.addBindValue(i * 1e-5);
            q.addBindValue(QString(""));
            q.exec();
        }
        // The commit falls inside the write time, as it does in the C version.
        db.commit();
        const double write = Ms(start);
        const auto reading = Clock::now();
        QSqlQuery read(db);
        // Forward-only lets Qt skip caching rows already passed, which brings it closer to
        // stepping through a plain SQLite statement.
        read.setForwardOnly(true);
        read.exec("SELECT test_seconds, volts, amp_hours FROM samples WHERE run_id = '" + QString(kRun) + "' ORDER BY seq");
        double sum = 0;
        while (read.next()) sum += read.value(1).toDouble();
        std::printf("| Qt SQL, %s | %.0f ms | %.0f ms |\n",
                    prepareOnce ? "prepared once" : "prepared a row (as the archive writes)", write,
                    Ms(reading));
        (void)sum;
    }
    // Frees the connection name, which the next call registers again for another file.
    QSqlDatabase::removeDatabase("bench");
}

// The same table, values and transaction as WithQtSql, with one statement reused for every row.
void WithLibsqlite3(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kTable, nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
        // Parameters count from 1, while result columns count from 0. SQLITE_STATIC makes SQLite
        // keep the pointer without copying, which is valid because the text lives as long as the
        // program.
        sqlite3_bind_text(insert, 1, kRun, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, i);
        sqlite3_bind_double(insert, 3, i * 0.1);
        sqlite3_bind_double(insert, 4, 12.6 - i * 1e-6);
        sqlite3_bind_double(insert, 5, 2.0);
        sqlite3_bind_double(insert, 6, i * 1e-5);
        sqlite3_bind_text(insert, 7, "", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // A stepped statement must be reset before it can take new bindings. Reset keeps the old
        // values, but the loop binds all seven again.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double write = Ms(start);
    const auto reading = Clock::now();
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT test_seconds, volts, amp_hours FROM samples WHERE run_id = ? ORDER BY seq",
                       -1, &read, nullptr);
    sqlite3_bind_text(read, 1, kRun, -1, SQLITE_STATIC);
    // Summing makes the loop fetch a value from each row, as the Qt loop does.
    double sum = 0;
    while (sqlite3_step(read) == SQLITE_ROW) sum += sqlite3_column_double(read, 1);
    // Statements have to be finalized before sqlite3_close, which otherwise refuses with
    // SQLITE_BUSY.
    sqlite3_finalize(read);
    std::printf("| libsqlite3, prepared once | %.0f ms | %.0f ms |\n", write, Ms(reading));
    (void)sum;
    sqlite3_close(db);
}

}  // namespace

int main() {
    // The process id keeps runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("pelmora-db-api-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::printf("| %d rows | write, one transaction | read back |\n|---|---|---|\n", kRows);
    // A separate file for each variant, so each creates its own table and none inserts keys
    // another has already used.
    WithQtSql((dir / "qt-once.sqlite").string(), true);
    WithQtSql((dir / "qt-each.sqlite").string(), false);
    WithLibsqlite3((dir / "c.sqlite").string());
    std::filesystem::remove_all(dir);
    return 0;
}
