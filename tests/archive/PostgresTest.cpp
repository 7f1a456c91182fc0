// The archive in a real PostgreSQL server started by the test: the same schema, a run
// recorded live, runs push cut off by SIGKILL half-way and run again, and a password that
// is only ever read from the passfile, and connections that open a new lab at once.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSqlQuery>
#include <csignal>
#include <filesystem>
#include <latch>
#include <thread>

#include "PostgresServer.h"
#include "archive/ArchiveConnection.h"
#include "archive/ArchiveRows.h"
#include "archive/ProcessIdentity.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::ChildProcess;
using loadsim::test::TempDir;
using loadsim::test::WaitUntil;
using std::chrono::milliseconds;

// Whether a program still runs, or how it ended, with what it said.
std::string Ended(ChildProcess& program) {
    // A wait of zero only asks: no status means the program is still running.
    const std::optional<int> status = program.waitExit(milliseconds(0));
    return (status ? "it ended with status " + std::to_string(*status) : std::string("it runs")) +
           "; stderr: " + program.err();
}

// Each test gets a server and a home directory of its own, so no rows carry over. PGPASSFILE in
// the environment serves the connections the test itself opens; a started program is handed its
// passfile by StartCtl.
class PostgresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies
        // can count on a server that answers.
        if (const auto missing = PostgresServer::Missing()) GTEST_SKIP() << *missing;
        server = std::make_unique<PostgresServer>();
        ASSERT_TRUE(server->failure().empty()) << server->failure();
        ::setenv("PGPASSFILE", server->passfile().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("PGPASSFILE"); }

    std::string Bench() const { return (home.path() / "bench.sqlite").string(); }

    // The passfile is a parameter so that a test can give the program another one than the test
    // uses itself. XDG_DATA_HOME points into home, which keeps the program away from the user's
    // own data.
    std::unique_ptr<ChildProcess> StartCtl(const std::vector<std::string>& words,
                                           const std::string& passfile) {
        std::vector<std::string> argv{PELMORA_CTL};
        argv.insert(argv.end(), words.begin(), words.end());
        return std::make_unique<ChildProcess>(
            argv, loadsim::test::EnvChanges{{"PGPASSFILE", passfile},
                                            {"XDG_DATA_HOME", (home.path() / "data").string()}});
    }

    // runs of samples written straight into the bench's archive, as recorded runs end.
    void FillBench(int runs, int samples) {
        ArchiveConnection bench(ArchiveLocationOf(Bench()));
        // One transaction for the whole filling: 40 runs of 3000 samples are 120000 inserts, far
        // too slow with a commit after each.
        bench.Transaction([&] {
            for (int r = 0; r < runs; ++r) {
                // Run 12 becomes "00000002-run-12": the first eight characters repeat every ten
                // runs, and the number at the end makes the id unique.
                const std::string id = "0000000" + std::to_string(r % 10) + "-run-" + std::to_string(r);
                RunFacts facts{.runId = id, .kind = "run", .started = std::chrono::system_clock::now(),
                               .startedMonoNs = r, .host = HostName(), .software = "test",
                               .commandLine = "c", .programText = "p", .devicePort = "/dev/x",
                               .deviceById = "", .unit = 1, .cellId = std::nullopt,
                               .ratedAmpHours = 2.0, .cutoffVolts = 10.5};
                InsertRun(bench, facts, "gone:1:1");
                for (int i = 0; i < samples; ++i) {
                    ArchiveSample sample;
                    BdfRow& row = sample.row;
                    // Sevenths have no exact binary form, so a copy that rounds the number on its
                    // way shows up in the checksum.
                    row.testSeconds = i * 0.2 + r / 7.0;
                    row.time = facts.started + std::chrono::milliseconds(200 * i);
                    row.volts = 12.6 - i * 1e-4;
                    row.dischargeAmps = i % 5 ? 2.0 : 0;
                    row.stepIndex = 1;
                    row.dischargedAmpHours = i / 3.0e4;
                    if (i == 0) {
                        // A comma and quotes, so that a copy which mishandles them in text is
                        // noticed. The other samples have no event and cover the missing value.
                        sample.event = "start, \"quoted\"";
                    } else {
                        sample.temperatures = LoadTemperatures{24.5, 25.0 + i % 3};
                    }
                    InsertSample(bench, id, i, sample);
                }
                EndRun(bench, id, {.exitStatus = 0, .endReason = "done", .ampHours = 1.5,
                                   .wattHours = 18, .summary = "s", .steps = {}});
            }
        });
    }

    // The count of the samples and a checksum of every value, read back as numbers.
    static std::pair<std::int64_t, QByteArray> Checksum(const ArchiveLocation& where) {
        ArchiveConnection archive(where);
        // The hash depends on the order of the rows, so both databases must sort run_id alike:
        // SQLite compares bytes by default, and the test server is made with the locale C.UTF-8.
        QSqlQuery q = archive.Exec("SELECT run_id, seq, test_seconds, unix_ns, volts, amps,"
                                   " amp_hours, event FROM samples ORDER BY run_id, seq");
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::int64_t count = 0;
        while (q.next()) {
            ++count;
            for (int i = 0; i < 8; ++i) {
                const QVariant v = q.value(i);
                // The two databases may hand back numbers in different types, so test_seconds,
                // volts, amps and amp_hours are printed alike, with the 17 digits that tell any
                // two doubles apart. unix_ns stays text: nanoseconds since 1970 are past 2^53,
                // where a double drops the last digits.
                hash.addData((v.isNull() ? QString("null")
                              : i >= 2 && i != 3 && i != 7 ? QString::number(v.toDouble(), 'g', 17)
                                                           : v.toString())
                                 .toUtf8());
                // The mark keeps neighbouring values apart; without it "1" and "23" would hash
                // like "12" and "3".
                hash.addData("|");
            }
        }
        return {count, hash.result().toHex()};
    }

    TempDir home;
    std::unique_ptr<PostgresServer> server;
};

TEST_F(PostgresTest, APushCutOffHalfWayAndRunAgainCopiesEveryRowOnce) {
    FillBench(40, 3000);
    const auto push = StartCtl({"runs", "push", server->Url(), "--archive", Bench()},
                               server->passfile());
    const ArchiveLocation lab = ArchiveLocationOf(server->Url());
    // Opens a new connection for each count, so it sees what the push has committed by then.
    const auto runsInLab = [&] {
        ArchiveConnection archive(lab);
        QSqlQuery q = archive.Exec("SELECT COUNT(*) FROM runs");
        return q.next() ? q.value(0).toInt() : 0;
    };
    // Waits for 5 of the 40 runs, which leaves most of the push undone when the signal comes.
    ASSERT_TRUE(WaitUntil([&] { return runsInLab() >= 5; }, milliseconds(30000)))
        << runsInLab() << " runs in the lab; " << Ended(*push);
    // SIGKILL cannot be caught, so the push gets no chance to tidy up or finish its run.
    push->signal(SIGKILL);
    push->waitExit(milliseconds(5000));
    // With all 40 there, the second push would have nothing left to prove.
    EXPECT_LT(runsInLab(), 40) << "the push was not cut off half-way";

    const auto again = StartCtl({"runs", "push", server->Url(), "--archive", Bench()},
                                server->passfile());
    ASSERT_EQ(again->waitExit(milliseconds(60000)), 0) << again->err();
    // How many runs were already there depends on when the signal landed, so the number is left
    // open here; the third push must find exactly 40.
    EXPECT_NE(again->out().find(", already there "), std::string::npos) << again->out();
    EXPECT_EQ(Checksum(lab), Checksum(ArchiveLocationOf(Bench())));
    const auto third = StartCtl({"runs", "push", server->Url(), "--archive", Bench()},
                                server->passfile());
    ASSERT_EQ(third->waitExit(milliseconds(60000)), 0) << third->err();
    EXPECT_NE(third->out().find("copied 0, already there 40"), std::string::npos) << third->out();
}

// A bench that pushes while another opens the new lab: each connection brings the schema
// forward at its open, and none may fail on the tables another is making.
TEST_F(PostgresTest, ConnectionsThatOpenANewLabAtOnceAllFindItsSchema) {
    constexpr int kOpeners = 8;
    const ArchiveLocation lab = ArchiveLocationOf(server->Url());
    // Holds the threads until the eighth has arrived, so that their opens overlap instead of
    // following one another.
    std::latch together(kOpeners);
    // Sized before the threads start and written by each at its own index, so it needs no lock; it
    // is read after the joins.
    std::vector<std::string> failures(kOpeners);
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpeners; ++i) {
        openers.emplace_back([&, i] {
            together.arrive_and_wait();
            try {
                ArchiveConnection archive(lab);
                QSqlQuery q = archive.Exec("SELECT COUNT(*) FROM schema_version");
                // Two openers that both took the lab for new could each record a version, which
                // would show as a count of 2.
                if (!q.next() || q.value(0).toInt() != 1) failures[i] = "not one schema version";
            } catch (const std::exception& e) {
                // An exception that left the thread's function would end the whole test program,
                // so it is kept as text and judged after the joins.
                failures[i] = e.what();
            }
        });
    }
    for (std::thread& opener : openers) opener.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

TEST_F(PostgresTest, ThePasswordComesOnlyFromThePassfileAndIsNeverShown) {
    // The passfile named here does not exist, and as the server demands a password the connection
    // fails. The error must still name the archive, whose URL has no password in it.
    const auto denied = StartCtl({"runs", "list", "--archive", server->Url()},
                                 (home.path() / "no-such-passfile").string());
    EXPECT_EQ(denied->waitExit(milliseconds(20000)), 1) << denied->err();
    EXPECT_NE(denied->err().find("archive " + server->Url()), std::string::npos) << denied->err();
    const auto listed = StartCtl({"runs", "list", "--archive", server->Url()}, server->passfile());
    EXPECT_EQ(listed->waitExit(milliseconds(20000)), 0) << listed->err();
    for (const auto* run : {denied.get(), listed.get()}) {
        EXPECT_EQ(run->err().find(PostgresServer::kPassword), std::string::npos);
        EXPECT_EQ(run->out().find(PostgresServer::kPassword), std::string::npos);
    }
    // A password inside the URL is refused with status 2, not the 1 of the failed connection
    // above, and the message must not repeat what it refuses.
    const auto inUrl = StartCtl({"runs", "list", "--archive",
                                 std::string("postgresql://lab:") + PostgresServer::kPassword + "@/x"},
                                server->passfile());
    EXPECT_EQ(inUrl->waitExit(milliseconds(20000)), 2);
    EXPECT_EQ(inUrl->err().find(PostgresServer::kPassword), std::string::npos) << inUrl->err();
}

}  // namespace
}  // namespace pelmora::ctl::test
