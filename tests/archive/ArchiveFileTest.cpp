// The archive as an SQLite file: its schema and version, the writer that commits while the
// run goes on, runs whose process is gone marked interrupted, two writers at once, and a
// directory that may not be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/ArchiveSchema.h"
#include "archive/ProcessIdentity.h"
#include "archive/RunQueries.h"
#include "archive/RunWriter.h"
#include "master/ExitStatus.h"
#include "support/NotRootForFiles.h"

namespace pelmora::ctl {
namespace {

// Runs the archive code against real SQLite files in a temporary directory that each test gets for
// itself. Made-up samples go through a RunWriter, or straight in through the insert functions, and
// are read back over an ArchiveConnection with the run queries. Several tests depend on order: a
// connection is closed and the file opened again, because the version check and the marking of
// dead runs happen at opening. The process tests build keys of boot, process number and start time
// to tell a living writer from one that is gone.
class ArchiveFileTest : public ::testing::Test {
  protected:
    // mkdtemp writes the chosen name into its argument, so the pattern has to be an array of its
    // own and not a literal. The bench directory is not created here; that is left to the archive
    // code.
    ArchiveFileTest() {
        char pattern[] = "/tmp/archive-test-XXXXXX";
        dir = ::mkdtemp(pattern);
        location = ArchiveLocationOf(dir + "/bench/archive.sqlite");
    }
    ~ArchiveFileTest() override { std::filesystem::remove_all(dir); }

    // A run with fixed facts that differs only in its id and its starting time, which is the
    // moment of the call. It names no cell; a test that wants one sets cellId afterwards.
    RunFacts Facts(const std::string& id) const {
        return {.runId = id,
                .kind = "run",
                .started = std::chrono::system_clock::now(),
                .startedMonoNs = 1,
                .host = HostName(),
                .software = "test",
                .commandLine = "pelmora-ctl run p.toml",
                .programText = "[[step]]\n",
                .devicePort = "/dev/null",
                .deviceById = "",
                .unit = 1,
                .cellId = std::nullopt,
                .ratedAmpHours = std::nullopt,
                .cutoffVolts = 10.5};
    }

    // COUNT gives one row even for an unknown run, so 0 means that nothing has been committed yet,
    // while -1 means that the query gave no result at all.
    std::int64_t Count(ArchiveConnection& archive, const std::string& runId) {
        QSqlQuery q = archive.Exec("SELECT COUNT(*) FROM samples WHERE run_id = ?",
                                   {QString::fromStdString(runId)});
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    std::string dir;
    ArchiveLocation location;
};

// Data points with every digit used, and one event among them.
ArchiveSample RowAt(int i) {
    ArchiveSample sample;
    BdfRow& row = sample.row;
    // The third has no exact binary or decimal form, so a value rounded on its way through the
    // file would no longer compare equal.
    row.testSeconds = i * 0.1 + 1.0 / 3;
    row.time = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1798000000123456789LL + i));
    // The event row returns early, without temperatures and with its measured values untouched.
    // Its text holds quotes, a comma and a line break, which must come back as they were.
    if (i == 4) {
        sample.event = "guard: \"cutoff\", 10.5 V\nnext line";
        return sample;
    }
    row.volts = 12.3;
    row.dischargeAmps = i % 2 ? 1.05 : 0;
    row.cycleCount = 1;
    row.stepCount = 2;
    row.stepIndex = i;
    row.dischargedAmpHours = i * 1e-4;
    row.dischargedWattHours = i * 1.234e-3;
    // Only row 3 has a resistance, so the five rows of the round trip cover both a value and its
    // absence.
    row.ohms = i == 3 ? std::optional(0.04321) : std::nullopt;
    sample.temperatures = LoadTemperatures{25, 26.5};
    return sample;
}

// As the run's recorder hands it over.
void Hand(RunWriter& writer, const ArchiveSample& sample) {
    // An empty event text marks a data point. Such a sample must carry temperatures, as they are
    // dereferenced without a test.
    if (sample.event.empty()) {
        writer.Row(sample.row, *sample.temperatures);
    } else {
        writer.Event(sample.row.testSeconds, sample.row.time, sample.event);
    }
}

// The doubles are compared with == on purpose: the archive has to give back the same bits, not a
// value close by.
bool Same(const ArchiveSample& x, const ArchiveSample& y) {
    const BdfRow& a = x.row;
    const BdfRow& b = y.row;
    // Absent temperatures equal only absent ones, so an event read back with zeros in their place
    // would be noticed.
    const auto temperatures = [](const ArchiveSample& s) {
        return s.temperatures ? std::optional(std::pair(s.temperatures->first, s.temperatures->second))
                              : std::nullopt;
    };
    return a.testSeconds == b.testSeconds && a.time == b.time && a.volts == b.volts &&
           a.dischargeAmps == b.dischargeAmps && a.cycleCount == b.cycleCount &&
           a.stepCount == b.stepCount && a.stepIndex == b.stepIndex &&
           a.dischargedAmpHours == b.dischargedAmpHours &&
           a.dischargedWattHours == b.dischargedWattHours && a.ohms == b.ohms &&
           temperatures(x) == temperatures(y) && x.event == y.event;
}

TEST_F(ArchiveFileTest, ANewArchiveHasTheSchemaAndANewerOneIsRefusedUntouched) {
    {
        ArchiveConnection archive(location);
        QSqlQuery q = archive.Exec("SELECT version FROM schema_version");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), ArchiveSchemaVersion());
        // The SELECT is ended before the same table is updated, so no open statement is left on it
        // when the connection closes.
        q.finish();
        // One above the program's own version plays the part of a file from a later program. The
        // block ends here to close the connection, since the check under test happens at the next
        // opening.
        archive.Exec("UPDATE schema_version SET version = ?", {ArchiveSchemaVersion() + 1});
    }
    try {
        ArchiveConnection again(location);
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const CtlFailure& failure) {
        EXPECT_EQ(failure.status, ExitStatus::OutputFailed);
        EXPECT_NE(std::string(failure.what()).find("newer than this program's"), std::string::npos)
            << failure.what();
    }
}

TEST_F(ArchiveFileTest, RowsAreCommittedWhileTheRunGoesOnAndReadBackExactly) {
    // This second connection sees only what the writer has committed, which is what makes its
    // count a proof. It is opened first, so the archive already exists when the writer starts.
    ArchiveConnection reader(location);
    std::optional<std::string> failure;
    {
        RunWriter writer(location, Facts("a1"));
        for (int i = 0; i < 5; ++i) Hand(writer, RowAt(i));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // The count is polled every 20 ms and the loop ends early once all five rows are there;
        // Finish has not been called yet, so it cannot be what committed them.
        while (Count(reader, "a1") < 5 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(Count(reader, "a1"), 5) << "not committed within a second of being handed over";
        failure = writer.Finish({.exitStatus = 0,
                                 .endReason = "done",
                                 .ampHours = 1,
                                 .wattHours = 2,
                                 .summary = "s",
                                 .steps = {{.count = 1, .index = 1, .cycle = 0, .what = "cc 1.00 A",
                                            .endKey = "time", .why = "10 s", .ohms = 0.05,
                                            .ohmsUncertainty = 0.002}}});
    }
    // The message is evaluated only when the check fails, and then failure holds a text, so it is
    // not dereferenced while empty.
    EXPECT_FALSE(failure) << *failure;
    const auto rows = RunRows(reader, "a1");
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Same(rows[i], RowAt(i))) << "row " << i;
    // The run is looked up by "a" alone, which is enough as a1 is the only run in this file.
    const RunDetail run = FindRun(reader, "a");
    EXPECT_EQ(run.listing.state, "ended");
    ASSERT_EQ(run.steps.size(), 1u);
    EXPECT_EQ(run.steps[0].ohms, 0.05);
}

TEST_F(ArchiveFileTest, TheListKeepsToTheCellAndTheDateAndAPrefixNamesOneRun) {
    ArchiveConnection archive(location);
    archive.Exec("INSERT INTO cells (cell_id, chemistry, rated_ah, note, added_utc)"
                 " VALUES ('K1', 'li-ion', 2, '', '')");
    const auto day = std::chrono::hours(24);
    const auto now = std::chrono::system_clock::now();
    const std::pair<const char*, std::chrono::system_clock::time_point> runs[] = {
        {"aa01", now - 3 * day}, {"aa02", now - day}, {"bb03", now}};
    for (const auto& [id, start] : runs) {
        RunFacts facts = Facts(id);
        facts.started = start;
        // The runs start three days ago, one day ago and now, and all but the middle one belong to
        // K1, so the cell and the date filter each drop a different run.
        if (std::string(id) != "aa02") facts.cellId = "K1";
        InsertRun(archive, facts, "gone:1:1");
    }
    // The ids are joined in the order they are returned, so the expected strings check the order
    // from oldest to newest as well as the selection.
    const auto ids = [&](const RunFilter& filter) {
        std::string text;
        for (const RunListing& run : ListRuns(archive, filter)) text += run.runId + " ";
        return text;
    };
    EXPECT_EQ(ids({}), "aa01 aa02 bb03 ");
    EXPECT_EQ(ids({.cellId = "K1", .sinceNs = std::nullopt}), "aa01 bb03 ");
    // With the limit two days back, aa01 from three days ago drops out and the run without a cell
    // stays in.
    EXPECT_EQ(ids({.cellId = std::nullopt, .sinceNs = UnixNanoseconds(now - 2 * day)}), "aa02 bb03 ");
    EXPECT_EQ(FindRun(archive, "bb").listing.runId, "bb03");
    EXPECT_THROW((void)FindRun(archive, "aa"), CtlFailure) << "two runs begin with aa";
}

// A run whose process is gone (here: of another boot) is interrupted at the next open; one
// whose process lives (this one) is left running.
TEST_F(ArchiveFileTest, ARunOfAProcessThatIsGoneIsMarkedInterruptedAtTheNextOpen) {
    {
        ArchiveConnection archive(location);
        // The process number is that of this living test, so the number alone would make the run
        // look alive; the boot and the start time have to be compared too.
        InsertRun(archive, Facts("dead"), "another-boot:" + std::to_string(::getpid()) + ":1");
        InsertRun(archive, Facts("feed"), ThisProcessKey());
        InsertSample(archive, "dead", 0, RowAt(0));
    }
    ArchiveConnection again(location);
    EXPECT_EQ(FindRun(again, "dead").listing.state, "interrupted");
    EXPECT_EQ(FindRun(again, "dead").samples, 1) << "its samples are kept";
    EXPECT_EQ(FindRun(again, "feed").listing.state, "running");
}

// Four runs start on a new archive at once, each bringing its schema forward, and write
// as fast as they can.
TEST_F(ArchiveFileTest, FourWritersAtOnceLoseNoRow) {
    constexpr int kRows = 3000;
    constexpr int kWriters = 4;
    // Each thread writes only its own element, and the elements are read after the threads have
    // been waited for, so no lock is needed.
    std::optional<std::string> failures[kWriters];
    // Threads of Qt's, as the run's writer is: Qt SQL keeps data for any thread that uses it.
    std::vector<std::unique_ptr<QThread>> writers;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are waited for below.
        writers.emplace_back(QThread::create([&, w] {
            try {
                RunWriter writer(location, Facts("b" + std::to_string(w)));
                for (int i = 0; i < kRows; ++i) Hand(writer, RowAt(i));
                failures[w] = writer.Finish({});
            } catch (const CtlFailure& failure) {
                failures[w] = failure.what();
            }
        }));
    }
    for (auto& t : writers) t->start();
    for (auto& t : writers) t->wait();
    ArchiveConnection reader(location);
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_FALSE(failures[w]) << *failures[w];
        EXPECT_EQ(Count(reader, "b" + std::to_string(w)), kRows);
    }
}

// A process that has ended but is not yet reaped (a zombie) no longer writes its run.
TEST_F(ArchiveFileTest, AnEndedProcessIsNotAliveBeforeItIsReaped) {
    EXPECT_TRUE(ProcessAlive(ThisProcessKey()));
    const pid_t child = ::fork();
    // _exit leaves the child without running the exit handlers and destructors it copied from the
    // test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    const std::string stat = "/proc/" + std::to_string(child) + "/stat";
    std::string fields;
    // Up to 500 looks 10 ms apart, about five seconds, give the child time to end. Z after the
    // command name is the state of a zombie.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(stat);
        std::getline(in, fields);
        if (fields.find(") Z ") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(fields.find(") Z "), std::string::npos) << fields;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so
    // counting starts behind the last one. From "12 (a b) Z 1 ..." the rest begins with "Z", which
    // is field 3.
    std::istringstream rest(fields.substr(fields.rfind(')') + 2));
    std::string field;
    // Twenty reads, for fields 3 to 22, leave the process's start time in field.
    for (int i = 3; i <= 22; ++i) rest >> field;
    const std::string key = ThisProcessKey();
    const std::string boot = key.substr(0, key.find(':'));
    // Boot, process number and start time all match the child, so only its zombie state can make
    // the answer false. It is reaped after this check, because reaping removes its entry under
    // /proc.
    EXPECT_FALSE(ProcessAlive(boot + ":" + std::to_string(child) + ":" + field));
    ::waitpid(child, nullptr, 0);
}

TEST_F(ArchiveFileTest, ADirectoryThatMayNotBeWrittenIsAClearFailure) {
    const std::string locked = dir + "/locked";
    std::filesystem::create_directory(locked);
    // mkdtemp makes the directory with mode 0700, which would stop another user before the locked
    // directory is even reached, and the failure would then have the wrong cause.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // nobody may come in, but not write there
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // Permission bits do not hold root back, so this has to stand before the archive is opened,
    // but after the chmod calls, which need the owner's rights.
    const test::NotRootForFiles asNobody;
    try {
        ArchiveConnection archive(ArchiveLocationOf(locked + "/archive.sqlite"));
        ADD_FAILURE() << "opened in a directory nobody may write";
    } catch (const CtlFailure& failure) {
        EXPECT_EQ(failure.status, ExitStatus::OutputFailed);
        EXPECT_NE(std::string(failure.what()).find(locked + "/archive.sqlite"), std::string::npos)
            << failure.what();
    }
    // Mode 0555 still allows names to be looked up, so this answer means that no file was left
    // behind, not that it could not be seen.
    EXPECT_FALSE(std::filesystem::exists(locked + "/archive.sqlite"));
}

}  // namespace
}  // namespace pelmora::ctl
