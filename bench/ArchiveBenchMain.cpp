// The run archive's costs: what recording takes of a core at 10 samples a second (and that
// the sampling loop's hand-over never waits), then an archive of many runs generated in
// SQLite and pushed into a PostgreSQL server of its own, and the time pelmora-ctl takes, as a
// user starts it, to list the runs, show a cell and overlay ten long runs into a PNG.
#include <sys/resource.h>

#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PostgresServer.h"
#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/ProcessIdentity.h"
#include "archive/RunPush.h"
#include "archive/RunWriter.h"

namespace {

using namespace pelmora::ctl;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// With the defaults the archive holds 10 × 100,000 + 990 × 2,000 = 2,980,000 samples, the total
// main later divides sizes and times by.
struct Options {
    int runs = 1000;
    int samples = 2000;       // a run
    int fullRuns = 10;        // of them with fullSamples, for the overlay
    int fullSamples = 100000;
    int cells = 100;
    double ingestSeconds = 30;
    bool postgres = true;
};

// User plus system time of the whole process, threads that have been started included, so work a
// recorder does off the calling thread counts too. Only the difference between two calls means
// anything here.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Dividing by 1e6 rather than an integer keeps the fraction of a second.
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

RunFacts FactsOf(const std::string& id, int cell, std::chrono::system_clock::time_point start) {
    char cellId[16];
    // Zero-padded to three digits, so cell 5 is C005. Generate writes its cells rows in the same
    // format, and the two must agree for a run to name a cell that exists.
    std::snprintf(cellId, sizeof cellId, "C%03d", cell);
    return {.runId = id, .kind = "run", .started = start, .startedMonoNs = 0,
            .host = HostName(), .software = "bench", .commandLine = "pelmora-ctl run p.toml",
            .programText = "[[step]]\ncc = 2\n", .devicePort = "/dev/ttyUSB0", .deviceById = "",
            .unit = 1, .cellId = std::string(cellId), .ratedAmpHours = 2.0, .cutoffVolts = 10.5};
}

// Sample i of a steady 2 A discharge. Everything follows from i, so the same arguments give the
// same row.
BdfRow RowAt(int i, int of, double capacity, std::chrono::system_clock::time_point start) {
    BdfRow row;
    // The cast avoids integer division, which would give 0 for every row. With i below of, the
    // share done stays below 1.
    const double done = static_cast<double>(i) / of;
    row.testSeconds = i * 0.1;
    row.time = start + std::chrono::milliseconds(100 * i);
    // A straight fall of 1.6 V over the run, with an extra drop in the last twentieth: halfway
    // gives 12.0 V, and 0.99 gives 12.8 - 1.584 - 0.32 = 10.896 V.
    row.volts = 12.8 - 1.6 * done - (done > 0.95 ? 8 * (done - 0.95) : 0);
    row.dischargeAmps = 2.0;
    row.cycleCount = 0;
    row.stepCount = 1;
    row.stepIndex = i + 1;
    row.dischargedAmpHours = capacity * done;
    row.dischargedWattHours = capacity * done * 12;
    row.temperature1 = 25 + 5 * done;
    row.temperature2 = 24;
    return row;
}

// Recording at 10 samples a second: the CPU of the whole process (the feeding is a push on
// a vector), and the longest hand-over.
void Ingest(const std::string& dir, double seconds) {
    const ArchiveLocation where = ArchiveLocationOf(dir + "/ingest.sqlite");
    RunFacts facts = FactsOf(NewRunId(), 0, std::chrono::system_clock::now());
    // No cells rows are added to this database, unlike in Generate, so the run names no cell.
    facts.cellId.reset();
    RunWriter writer(where, facts);
    // Read once the writer exists, so work done inside its constructor call stays out of the
    // figure.
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    // Ten rows a second: 30 s gives 300 rows, the last of them due 29.9 s after the start.
    const int rows = static_cast<int>(seconds * 10);
    Clock::duration longest{};
    for (int i = 0; i < rows; ++i) {
        // Each row is due at a fixed offset from start, so the time a hand-over takes does not add
        // up into drift and the rate stays at ten a second.
        std::this_thread::sleep_until(start + milliseconds(100 * i));
        const auto before = Clock::now();
        writer.Row(RowAt(i, rows, 2.0, std::chrono::system_clock::now()), nullptr);
        // The span also holds the building of the row, so the figure is an upper bound on the
        // hand-over itself.
        longest = std::max(longest, Clock::now() - before);
    }
    // Wall and CPU time are both read before Finish, which keeps the cost of ending the run out of
    // the share. 0.15 s of CPU over 29.9 s would print as 0.50 %.
    const double wall = Seconds(Clock::now() - start);
    const double cpu = CpuSeconds() - cpuBefore;
    if (const auto failure = writer.Finish({})) std::fprintf(stderr, "ingest: %s\n", failure->c_str());
    std::printf("| ingest, 10 samples/s for %.0f s | %.2f %% of a core | longest hand-over %.1f us |\n",
                wall, 100 * cpu / wall,
                std::chrono::duration<double, std::micro>(longest).count());
}

// Fills the archive with cells first and then the runs that refer to them, each run in a
// transaction of its own.
void Generate(const std::string& path, const Options& o) {
    ArchiveConnection archive(ArchiveLocationOf(path));
    archive.Transaction([&] {
        for (int c = 0; c < o.cells; ++c) {
            char id[16];
            std::snprintf(id, sizeof id, "C%03d", c);
            archive.Exec("INSERT INTO cells (cell_id, chemistry, rated_ah, note, added_utc)"
                         " VALUES (?, 'li-ion', 2.0, '', '2026-01-01T00:00:00Z')",
                         {QString(id)});
        }
    });
    // Runs start 9 hours apart from 400 days ago. Run 999 starts 8,991 hours in, about 25 days
    // before now, and a long run of 100,000 samples lasts under 3 hours, so default runs do not
    // overlap.
    const auto epoch = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    for (int r = 0; r < o.runs; ++r) {
        // The long runs come first and so have the earliest start times, which is what FullRunIds
        // relies on to find them.
        const int samples = r < o.fullRuns ? o.fullSamples : o.samples;
        const auto start = epoch + std::chrono::hours(9 * r);
        const std::string id = NewRunId();
        // Each run loses 0.02 % of the first capacity: run 0 has 2.0 Ah, run 999 about 1.6 Ah.
        const double capacity = 2.0 * (1 - 0.0002 * r);
        archive.Transaction([&] {
            // Runs go round the cells in turn. With 100 cells, runs 5, 105 and so on to 905 belong
            // to C005, which gives the cell Queries shows ten runs out of 1,000.
            InsertRun(archive, FactsOf(id, r % o.cells, start), "bench:0:0");
            for (int i = 0; i < samples; ++i) InsertSample(archive, id, i, RowAt(i, samples, capacity, start));
            StepFacts step{.count = 1, .index = 1, .cycle = 0, .what = "cc 2.00 A",
                           .startSeconds = 0, .startAmpHours = 0, .startWattHours = 0,
                           .endSeconds = samples * 0.1, .endAmpHours = capacity,
                           .endWattHours = capacity * 12, .endKey = "guard", .why = "cutoff",
                           .ohms = 0.040 + 0.00001 * r, .ohmsUncertainty = 0.002};
            // The steps list stays empty because the run's single step is written by the
            // InsertStep call that follows.
            EndRun(archive, id, {.exitStatus = 0, .endReason = "cutoff", .ampHours = capacity,
                                 .wattHours = capacity * 12, .summary = "", .steps = {}});
            InsertStep(archive, id, step);
        });
    }
}

std::vector<std::string> FullRunIds(const std::string& path, int count) {
    ArchiveConnection archive(ArchiveLocationOf(path));
    // Oldest first, so the first count rows are the long runs Generate wrote.
    QSqlQuery q = archive.Exec("SELECT run_id FROM runs ORDER BY started_ns");
    std::vector<std::string> ids;
    while (q.next() && static_cast<int>(ids.size()) < count) ids.push_back(q.value(0).toString().toStdString());
    return ids;
}

// The median of five runs of pelmora-ctl, as a user starts it.
double MedianMs(const std::vector<std::string>& words) {
    // Wall time from launching the program to having its result, so process start and opening the
    // archive are part of each figure.
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        std::vector<std::string> argv{PELMORA_CTL};
        argv.insert(argv.end(), words.begin(), words.end());
        const auto start = Clock::now();
        const auto done = pelmora::loadsim::test::RunProgram(argv, milliseconds(60000));
        ms.push_back(1000 * Seconds(Clock::now() - start));
        // A failed run is reported on stderr, but its time still enters the median, so check
        // stderr before using the table.
        if (done.status != 0) {
            std::fprintf(stderr, "%s failed: %s\n", words.front().c_str(), done.output.substr(0, 300).c_str());
        }
    }
    std::sort(ms.begin(), ms.end());
    // The middle of five sorted times, so one slow start does not show: 90, 95, 100, 120 and 400
    // ms give 100. The index depends on the loop count above.
    return ms[2];
}

// Times the same three commands against either engine and prints one table row. The archive
// argument may be a file path or a server URL.
void Queries(const std::string& engine, const std::string& archive, const std::vector<std::string>& full,
             const std::string& dir, const std::string& size) {
    const double list = MedianMs({"runs", "list", "--archive", archive});
    const double show = MedianMs({"cells", "show", "C005", "--archive", archive});
    std::vector<std::string> compare{"runs", "compare"};
    compare.insert(compare.end(), full.begin(), full.end());
    compare.insert(compare.end(), {"--plot", dir + "/compare.png", "--x", "charge", "--archive", archive});
    const double overlay = MedianMs(compare);
    std::printf("| %s | %.0f ms | %.0f ms | %.0f ms | %s |\n", engine.c_str(), list, show, overlay,
                size.c_str());
}

// Divides the whole file by the samples, so runs, steps, cells and indexes are spread over them:
// 298,000,000 bytes for 2,980,000 samples reads as 298 MB, 100.0 bytes a sample.
std::string SqliteSize(const std::string& path, std::int64_t samples) {
    const auto bytes = std::filesystem::file_size(path);
    char text[96];
    std::snprintf(text, sizeof text, "%.0f MB, %.1f bytes a sample", bytes / 1e6,
                  static_cast<double>(bytes) / static_cast<double>(samples));
    return text;
}

std::string PostgresSize(const std::string& url, std::int64_t samples) {
    ArchiveConnection archive(ArchiveLocationOf(url));
    // The total relation size takes in a table's indexes and its out-of-line storage as well as
    // its rows.
    QSqlQuery q = archive.Exec("SELECT pg_total_relation_size('samples') + pg_total_relation_size('runs')"
                               " + pg_total_relation_size('steps')");
    const double bytes = q.next() ? q.value(0).toDouble() : 0;
    char text[96];
    std::snprintf(text, sizeof text, "%.0f MB, %.1f bytes a sample", bytes / 1e6,
                  bytes / static_cast<double>(samples));
    return text;
}

Options OptionsFrom(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it, so the loop does not read the value as
        // an option. A missing or non-numeric value counts as 0.
        const auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
        if (a == "--runs") o.runs = static_cast<int>(next());
        else if (a == "--samples") o.samples = static_cast<int>(next());
        else if (a == "--full-samples") o.fullSamples = static_cast<int>(next());
        else if (a == "--ingest-seconds") o.ingestSeconds = next();
        else if (a == "--no-postgres") o.postgres = false;
        else {
            std::fprintf(stderr, "usage: pelmora-bench-archive [--runs N] [--samples N] "
                                 "[--full-samples N] [--ingest-seconds S] [--no-postgres]\n");
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = OptionsFrom(argc, argv);
    const pelmora::loadsim::test::TempDir scratch;
    const std::string dir = scratch.path().string();
    std::printf("| recording | CPU | the loop's wait |\n|---|---|---|\n");
    Ingest(dir, o.ingestSeconds);

    const std::string bench = dir + "/bench.sqlite";
    const auto generating = Clock::now();
    Generate(bench, o);
    // Widened before multiplying, so large option values do not overflow an int.
    const std::int64_t samples = static_cast<std::int64_t>(o.fullRuns) * o.fullSamples +
                                 static_cast<std::int64_t>(o.runs - o.fullRuns) * o.samples;
    std::printf("\n%d runs (%d of %d samples, the rest of %d), %lld samples, generated in %.0f s\n\n",
                o.runs, o.fullRuns, o.fullSamples, o.samples, static_cast<long long>(samples),
                Seconds(Clock::now() - generating));
    const auto full = FullRunIds(bench, o.fullRuns);
    std::printf("| engine | runs list | cells show | runs compare, 10 runs to PNG | size |\n"
                "|---|---|---|---|---|\n");
    Queries("SQLite", bench, full, dir, SqliteSize(bench, samples));
    if (!o.postgres) return 0;
    // A machine without PostgreSQL still gives a good SQLite result, so this ends with status 0,
    // whereas a server that fails to start ends with 1.
    if (const auto missing = pelmora::ctl::test::PostgresServer::Missing()) {
        std::printf("PostgreSQL: %s\n", missing->c_str());
        return 0;
    }
    const pelmora::ctl::test::PostgresServer server;
    if (!server.failure().empty()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", server.failure().c_str());
        return 1;
    }
    ::setenv("PGPASSFILE", server.passfile().c_str(), 1);
    const auto pushing = Clock::now();
    {
        ArchiveConnection from(ArchiveLocationOf(bench));
        ArchiveConnection to(ArchiveLocationOf(server.Url()));
        (void)PushRuns(from, to, [](const std::string&) {});
        // Refreshes the planner's statistics after the bulk load, before any query is timed. It is
        // part of the push time.
        to.Exec("ANALYZE");
    }
    // Read after the block has closed both connections, so closing them is counted too.
    const double pushSeconds = Seconds(Clock::now() - pushing);
    Queries("PostgreSQL 15", server.Url(), full, dir, PostgresSize(server.Url(), samples));
    std::printf("\nruns push of the whole archive into PostgreSQL: %.0f s (%.0f samples/s)\n", pushSeconds,
                static_cast<double>(samples) / pushSeconds);
    return 0;
}
