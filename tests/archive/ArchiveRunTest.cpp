// pelmora-ctl recording into the archive and answering from it, against the virtual battery
// on real pseudo-terminals: three discharges of one cell and its fade, a program exported as
// it was written, a run killed outright, two runs at once, and an archive the user may not
// write.
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "CtlFixture.h"
#include "PostgresServer.h"
#include "support/NobodyCanRun.h"
#include "records/BdfMetadata.h"
#include "archive/ArchiveConnection.h"
#include "records/NumberText.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

// A file that is missing or cannot be read gives an empty string and no error, so two missing
// files would compare equal.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tests start a virtual load with StartLoad and drive pelmora-ctl through Ctl, which waits for
// its exit status, or StartCtl, which leaves it running so that it can be watched and signalled.
// Results are judged from the program's output, the files it wrote, and the archive itself, read
// by SamplesInArchive or a connection of the test's own.
class ArchiveRunTest : public CtlFixture {
  protected:
    // Commands given no --archive record here, and SamplesInArchive opens the same file directly.
    std::string ArchivePath() const { return Path("data/pelmora/archive.sqlite"); }

    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is returned. A second call overwrites the first program.
    std::string Program(const std::string& text) {
        std::ofstream(Path("p.toml")) << text;
        return Path("p.toml");
    }

    // The list comes from the program and not from the tables. As a program that opens the
    // archive, it can itself mark a dead run interrupted, so calling this is part of what the kill
    // tests exercise.
    std::vector<QJsonObject> Runs() {
        const CtlRun list = Ctl({"runs", "list", "--json"});
        EXPECT_EQ(list.status, 0) << list.err;
        std::vector<QJsonObject> runs;
        for (const std::string& line : Lines(list.out)) {
            // A line that is not a JSON object becomes an empty object and still counts as a run;
            // it then shows as an empty id or state.
            runs.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        }
        return runs;
    }

    std::string Id(const QJsonObject& run) { return run["run"].toString().toStdString(); }

    // The run's rows as its export writes them, compared with the live file.
    void ExpectExportIsTheLiveFile(const std::string& runId, const std::string& livePath) {
        // An ASSERT in here leaves only this method, so the calling test goes on after a failed
        // export. The exported files stay behind under the name again, where a test may read them
        // further.
        const CtlRun exported = Ctl({"runs", "export", runId, "--bdf", Path("again.bdf.csv")});
        ASSERT_EQ(exported.status, 0) << exported.err;
        const std::string live = FileText(livePath);
        // Without this check a live file that was never written would match an export that wrote
        // nothing.
        ASSERT_FALSE(live.empty());
        EXPECT_EQ(FileText(Path("again.bdf.csv")), live);
        const std::string liveMetadata = FileText(BdfMetadataPath(livePath));
        ASSERT_FALSE(liveMetadata.empty());
        EXPECT_EQ(FileText(Path("again.bdf.json")), liveMetadata);
    }

    std::int64_t SamplesInArchive() {
        // Opening a path that has no file creates an archive there, so a count taken before the
        // run has made its own answers 0 and leaves the directory alone. WaitUntil can therefore
        // poll this from the moment the run starts.
        if (!std::filesystem::exists(ArchivePath())) return 0;
        ArchiveConnection archive(ArchiveLocationOf(ArchivePath()));
        // The data points, the table's rows; an event is in the metadata.
        QSqlQuery q = archive.Exec("SELECT COUNT(*) FROM samples WHERE event = ''");
        return q.next() ? q.value(0).toLongLong() : 0;
    }
};

struct HealthLine {
    double ampHours;
    double ratedPercent;
    double firstPercent;
};

// The rows of cells show: "  1  START  AH  WH  R  RATED%  FIRST%  RUN".
std::vector<HealthLine> HealthLines(const std::string& text) {
    std::vector<HealthLine> lines;
    for (const std::string& line : Lines(text)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        // Only a row with exactly eight words, a plain number first and percent signs on the sixth
        // and seventh is taken. Headings and the fade and grade lines fall through, and a column
        // that printed two words would make its row vanish from the result.
        if (words.size() != 8 || words[0].find_first_not_of("0123456789") != std::string::npos ||
            !words[5].ends_with('%') || !words[6].ends_with('%')) {
            continue;
        }
        // std::stod stops at the first character that is not part of the number, so the percent
        // sign needs no stripping.
        lines.push_back({std::stod(words[2]), std::stod(words[5]), std::stod(words[6])});
    }
    return lines;
}

// The virtual battery holds 1.0, 0.9 and 0.8 Ah, rated 1.0 Ah: its state of health is 100,
// 90 and 80 % of rated and of the first.
TEST_F(ArchiveRunTest, ThreeDischargesOfOneCellGiveItsFadeAndStateOfHealth) {
    const CtlRun add =
        Ctl({"cells", "add", "B1", "--chemistry", "lead-acid", "--capacity", "1.0"});
    ASSERT_EQ(add.status, 0) << add.err;
    const double capacities[] = {1.0, 0.9, 0.8};
    for (const double capacity : capacities) {
        // A fatal failure inside StartLoad would not stop this test by itself, hence the wrapper.
        // At 5 A a battery of 1.0 Ah lasts 720 s, so the run fits its 30 s limit only because
        // --speed 100 hurries the virtual battery.
        ASSERT_NO_FATAL_FAILURE(
            StartLoad({"--capacity", std::to_string(capacity), "--speed", "100"}));
        const CtlRun run = Ctl({"discharge", "--current", "5", "--cutoff", "11", "--interval",
                                "0.2", "--cell", "B1", "--csv-format", "bdf", "--csv",
                                Path("d" + std::to_string(capacity) + ".csv")},
                               milliseconds(30000));
        ASSERT_EQ(run.status, 0) << run.err;
        // The capacity is fixed when the load starts, so each discharge needs a load of its own
        // and the old one has to go first.
        StopLoad();
    }
    const CtlRun show = Ctl({"cells", "show", "B1", "--grade", "95,85,75"});
    ASSERT_EQ(show.status, 0) << show.err;
    const auto lines = HealthLines(show.out);
    ASSERT_EQ(lines.size(), 3u) << show.out;
    for (std::size_t i = 0; i < 3; ++i) {
        // The first capacity equals the rated 1.0 Ah, so both columns should read 100, 90 and 80.
        // Half a point is allowed because the charge is measured by the run.
        EXPECT_NEAR(lines[i].ratedPercent, 100 * capacities[i], 0.5) << show.out;
        EXPECT_NEAR(lines[i].firstPercent, 100 * capacities[i] / capacities[0], 0.5) << show.out;
    }
    // From 100 to 90 to 80 % is 10 points a run; the decimals are left open for the same measured
    // charge.
    EXPECT_NE(show.out.find("fade: -10."), std::string::npos) << show.out;
    // The grade follows the latest run: 80 % lies between 75 and 85, while the first run's 100 %
    // or the mean of 90 % would fall in a higher bin.
    EXPECT_NE(show.out.find("grade: 75 to 85 %"), std::string::npos) << show.out;
    const CtlRun plotted = Ctl({"cells", "show", "B1", "--plot", Path("h.png")});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    // QImage is null when the file is missing or cannot be decoded, so this covers both.
    EXPECT_FALSE(QImage(QString::fromStdString(Path("h.png"))).isNull());
    const CtlRun graded = Ctl({"cells", "list", "--grade", "95,85,75"});
    // The grade is the first column and two spaces end it; the grade's own text has only single
    // ones.
    EXPECT_EQ(graded.out.substr(0, graded.out.find("  ")), "75 to 85 %") << graded.out;

    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 3u);
    // std::to_string writes six decimals, so this rebuilds the name d0.900000.csv given to the
    // second discharge. The second of three runs is runs[1] whether the list goes oldest or newest
    // first.
    ExpectExportIsTheLiveFile(Id(runs[1]), Path("d" + std::to_string(0.9) + ".csv"));

    const CtlRun compare = Ctl({"runs", "compare", Id(runs[0]), Id(runs[1]), Id(runs[2]),
                                "--plot", Path("c.png"), "--x", "charge"});
    ASSERT_EQ(compare.status, 0) << compare.err;
    const QImage image(QString::fromStdString(Path("c.png")));
    ASSERT_FALSE(image.isNull());
    // The first three colours of the overlay, one a run, each drawn.
    for (const QRgb colour : {qRgb(31, 119, 180), qRgb(255, 127, 14), qRgb(44, 160, 44)}) {
        // Only pixels of exactly this colour count, not blended edges. image.pixel gives an opaque
        // pixel the full alpha that qRgb also sets, so the two values can be compared directly.
        int found = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) found += image.pixel(x, y) == colour;
        }
        EXPECT_GT(found, 1000) << "colour " << std::hex << colour;
    }
}

TEST_F(ArchiveRunTest, AProgramIsExportedAsItWasWrittenWithItsStepsAndResistance) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--r0", "0.04", "--speed", "20"}));
    // The two limits are chosen to come out differently: the virtual battery's 0.04 ohm is 40
    // mOhm, far above the 1 mOhm allowed, while the small energy limit is met.
    const std::string program = Program(R"(interval = 0.2
[guards]
cutoff = 9
[battery]
capacity = 2
[pass]
energy_at_least = "0.01 Wh"
resistance_at_most = "1 mOhm"
[[step]]
cc = 2
until = { time = 1 }
[[step]]
rest = 0.6
[[step]]
ir = { i1 = 1, i2 = 20, t1 = 0.5, t2 = 0.3 }
)");
    // A name with ff, fi and fl, which a font's ligatures would change in the report's text.
    const CtlRun add = Ctl({"cells", "add", "buffer-fifo-fl", "--chemistry", "lead-acid",
                            "--capacity", "2"});
    ASSERT_EQ(add.status, 0) << add.err;
    const CtlRun run = Ctl({"run", program, "--csv", Path("live.bdf.csv"), "--cell", "buffer-fifo-fl"},
                           milliseconds(30000));
    // The status is 0 although the run fails a limit: the verdict is printed and does not change
    // how the program exits.
    ASSERT_EQ(run.status, 0) << run.err;
    // The summary ends with the verdict the report gives, a line a limit.
    EXPECT_NE(run.out.find("\npass or fail ([pass]):\n  PASS  energy_at_least = \"0.01 Wh\": "),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n  FAIL  resistance_at_most = \"1 mOhm\": highest "), std::string::npos)
        << run.out;
    // The overall verdict has to be the last thing printed, and one failed limit is enough to fail
    // the run.
    EXPECT_TRUE(run.out.ends_with("\n  the run fails\n")) << run.out;
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    ExpectExportIsTheLiveFile(Id(runs[0]), Path("live.bdf.csv"));
    const QJsonObject meta =
        QJsonDocument::fromJson(QByteArray::fromStdString(FileText(Path("again.bdf.json")))).object();
    // The text is compared byte for byte with the file, so a program parsed and written out again,
    // with other spacing or order, would not do.
    EXPECT_EQ(meta["program"].toObject()["text"].toString().toStdString(), FileText(program));
    const auto steps = meta["steps"].toArray();
    ASSERT_EQ(steps.size(), 3);
    // The third step is the ir pulse; the bound is half the battery's 0.04 ohm, enough to tell a
    // measured resistance from a missing value, which reads as 0.
    EXPECT_GT(steps[2].toObject()["resistance_ohm"].toDouble(), 0.02) << FileText(Path("again.bdf.json"));
    EXPECT_EQ(meta["load"].toObject()["calibration"].toArray().size(), 4) << FileText(Path("again.bdf.json"));

    // The report's pages, as a reader sees them, and its text.
    const CtlRun report = Ctl({"runs", "report", Id(runs[0]), "--pdf", Path("r.pdf")});
    ASSERT_EQ(report.status, 0) << report.err;
    const auto pages = loadsim::test::RunProgram(
        {"/usr/bin/pdftoppm", "-r", "40", "-png", Path("r.pdf"), Path("page")}, milliseconds(20000));
    ASSERT_EQ(pages.status, 0) << pages.output;
    // pdftoppm pads page numbers to the width of the last one, so the name page-1.png also
    // supposes a report of fewer than ten pages.
    const QImage first(QString::fromStdString(Path("page-1.png")));
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(first.height(), first.width()) << "an A4 page stands upright";
    // The dash sends the text to standard output, where RunProgram collects it.
    const auto text = loadsim::test::RunProgram({"/usr/bin/pdftotext", Path("r.pdf"), "-"},
                                                milliseconds(20000));
    ASSERT_EQ(text.status, 0);
    // The report must show the capacity the listing gives, rounded to four decimals, so the
    // expected text is made from the run and not written here as a constant.
    const std::string capacity = FixedText(runs[0]["capacity_ah"].toDouble(), 4) + " Ah";
    for (const std::string& expected :
         {Id(runs[0]), capacity, std::string("PASS energy_at_least"),
          std::string("FAIL resistance_at_most"), std::string("the run fails"),
          std::string("cutoff = 9"), std::string("cell: buffer-fifo-fl")}) {
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << " in\n" << text.output;
    }
}

// The archive takes a discharge's Battery Data Format rows and metadata whatever file the
// discharge writes: one of the readings' columns, or none.
TEST_F(ArchiveRunTest, ADischargeWithoutABdfFileGivesTheArchiveItsRowsAndMetadata) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    for (const auto& file : {std::vector<std::string>{"--csv", Path("r.csv")},
                             std::vector<std::string>{}}) {
        std::vector<std::string> words{"discharge", "--current",  "1",  "--cutoff", "9",
                                       "--max-time", "2", "--interval", "0.2"};
        words.insert(words.end(), file.begin(), file.end());
        // Both discharges go into one archive, so each run's rows are the difference from the
        // count before it.
        const std::int64_t before = SamplesInArchive();
        const CtlRun run = Ctl(words);
        // The run ends at its time guard, which gives status 10; reaching the cutoff would give 0.
        ASSERT_EQ(run.status, 10) << run.err;
        // Two seconds at 0.2 s make about ten rows; asking for five leaves room for a slow start.
        EXPECT_GE(SamplesInArchive() - before, 5) << (file.empty() ? "no file" : "readings");
    }
    const auto readings = Lines(FileText(Path("r.csv")));
    ASSERT_GE(readings.size(), 6u);
    // A heading without Test Time shows that the file holds the readings' columns, so the
    // archive's rows cannot have been copied from it.
    EXPECT_EQ(readings[0].find("Test Time"), std::string::npos) << readings[0];
    ArchiveConnection archive(ArchiveLocationOf(ArchivePath()));
    QSqlQuery q = archive.Exec("SELECT metadata_json FROM runs");
    int runs = 0;
    for (; q.next(); ++runs) {
        // The search text has no space after the colon, so it relies on the metadata being stored
        // as compact JSON.
        EXPECT_NE(q.value(0).toString().indexOf("\"command\":\"discharge\""), -1)
            << q.value(0).toString().toStdString();
    }
    EXPECT_EQ(runs, 2);
}

// SIGKILL: the run's committed rows stay, each the row of the live file, and the next
// program that opens the archive marks the run interrupted; the off guard switched off.
TEST_F(ArchiveRunTest, ARunKilledOutrightKeepsItsRowsAndIsMarkedInterrupted) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string program = Program("interval = 0.2\n[guards]\ncutoff = 9\n[[step]]\ncc = 1\n"
                                        "until = { time = 60 }\n");
    const auto running = StartCtl({"run", program, "--csv", Path("live.bdf.csv")});
    // The count is read over a separate connection, which sees only committed rows, so ten of them
    // are sure to outlast the kill.
    ASSERT_TRUE(WaitUntil([&] { return SamplesInArchive() >= 10; }, milliseconds(15000)))
        << running->err();
    // This is a lower bound: the run goes on committing until the signal arrives.
    const std::int64_t before = SamplesInArchive();
    // The listing opens the archive while the run is alive, which must leave its state alone;
    // otherwise the later check for interrupted would prove nothing.
    EXPECT_EQ(Runs().at(0)["state"].toString(), "running") << "a live run is not interrupted";
    // SIGKILL cannot be caught, so the program gets no chance to finish its records or switch the
    // input off.
    running->signal(SIGKILL);
    running->waitExit(milliseconds(5000));
    // The off guard holds the port until its off is confirmed.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // While the port is held this read may fail, so a status other than 0 only means
            // trying again.
            const CtlRun read = Ctl({"read", "--json"});
            return read.status == 0 && read.out.find("\"input\":\"off\"") != std::string::npos;
        },
        milliseconds(10000)));

    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["state"].toString(), "interrupted");
    // A name without an ending gets .bdf.csv and .bdf.json added by the export.
    const CtlRun exported = Ctl({"runs", "export", Id(runs[0]), "--bdf", Path("again")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const auto kept = Lines(FileText(Path("again.bdf.csv")));
    const auto live = Lines(FileText(Path("live.bdf.csv")));
    // One line is the heading, hence the 1 taken off before comparing with the count of samples.
    EXPECT_GE(static_cast<std::int64_t>(kept.size()) - 1, before);
    // The file may be ahead of the archive by rows not yet committed at the kill, so the export is
    // compared as a beginning of the live file and not as its equal.
    ASSERT_LE(kept.size(), live.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], live[i]) << "row " << i;
}

// Two faults at once: the archive held by another program's transaction, and the run killed
// while it is held. The sampling goes on meanwhile (the loop never waits on the database),
// the off guard switches the input off, and the run is interrupted once the archive is free.
TEST_F(ArchiveRunTest, ARunKilledWhileTheArchiveIsHeldStillEndsOffAndInterrupted) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string program = Program("interval = 0.2\n[guards]\ncutoff = 9\n[[step]]\ncc = 1\n"
                                        "until = { time = 60 }\n");
    const auto running = StartCtl({"run", program, "--csv", Path("live.bdf.csv")});
    // Committed samples show that the run is already entered in the archive. If the lock came
    // earlier there might be no run to mark afterwards.
    ASSERT_TRUE(WaitUntil([&] { return SamplesInArchive() >= 3; }, milliseconds(15000)))
        << running->err();
    // The heading is counted too, which does no harm because only the growth between two counts is
    // used.
    const auto liveRows = [&] { return Lines(FileText(Path("live.bdf.csv"))).size(); };
    {
        ArchiveConnection holder(ArchiveLocationOf(ArchivePath()));
        // In SQLite an exclusive transaction keeps every other connection from writing, so the run
        // cannot commit anything until the COMMIT below.
        holder.Exec("BEGIN EXCLUSIVE");
        const std::size_t before = liveRows();
        // Ten more rows take about 2 s at this interval. A loop that waited on the database would
        // add none, and the 6 s limit would pass.
        EXPECT_TRUE(WaitUntil([&] { return liveRows() >= before + 10; }, milliseconds(6000)))
            << "the sampling waited on the archive";
        running->signal(SIGKILL);
        running->waitExit(milliseconds(5000));
        EXPECT_TRUE(WaitUntil(
            [&] {
                // This has to succeed with the archive still held, so neither the off guard nor
                // read may depend on it.
                const CtlRun read = Ctl({"read", "--json"});
                return read.status == 0 && read.out.find("\"input\":\"off\"") != std::string::npos;
            },
            milliseconds(10000)))
            << "the input was left on";
        // The archive must be released before Runs is called, since marking the run interrupted is
        // a write.
        holder.Exec("COMMIT");
    }
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["state"].toString(), "interrupted");
}

TEST_F(ArchiveRunTest, TwoRunsOnTwoLoadsWriteOneArchiveAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // The second load shares the fixture's home, and so its archive, but has a device of its own;
    // both programs can then run without competing for a port.
    LoadProcess second(home, {"--com", "5", "--noise", "0"});
    ASSERT_TRUE(second.started()) << second.process().err();
    const std::vector<std::string> discharge{"discharge", "--current", "1", "--cutoff", "9",
                                             "--max-time", "4", "--interval", "0.2",
                                             "--csv-format", "bdf", "--csv"};
    // The words are copied for each run, and the list must end in --csv because the file name is
    // appended straight after it.
    auto wordsWith = [&](const std::string& csv) {
        auto words = discharge;
        words.push_back(Path(csv));
        return words;
    };
    // Both are started before either is waited for, so their 4 s of recording overlap.
    const auto a = StartCtl(wordsWith("a.csv"));
    const auto b = StartCtl(wordsWith("b.csv"), second.device());
    // Each ends at its time guard.
    EXPECT_EQ(a->waitExit(milliseconds(20000)), 10) << a->err();
    EXPECT_EQ(b->waitExit(milliseconds(20000)), 10) << b->err();
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    // Which run used which load is not known here, so the exports are matched by content. Each
    // match is erased, and two runs that exported the same rows would fail on the second.
    std::set<std::string> lives{FileText(Path("a.csv")), FileText(Path("b.csv"))};
    for (const QJsonObject& run : runs) {
        EXPECT_EQ(run["state"].toString(), "ended");
        const CtlRun exported = Ctl({"runs", "export", Id(run), "--bdf", Path("x")});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(lives.erase(FileText(Path("x.bdf.csv"))), 1u) << "a run lost or changed rows";
    }
    second.process().signal(SIGTERM);
    second.process().waitExit(milliseconds(5000));
}

// As nobody, whom root's file permissions do not cover: an archive in a directory that
// may not be written ends before the load is touched, with status 1 and the archive named.
TEST_F(ArchiveRunTest, AnArchiveThatMayNotBeWrittenEndsWithStatusOneBeforeTheLoad) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // Root could write the locked directory whatever its mode, so the commands are run as nobody;
    // any other user is already bound by the permissions.
    if (::geteuid() == 0) {
        if (const auto why = pelmora::test::NobodyCannotRun(PELMORA_CTL)) GTEST_SKIP() << *why;
        // These words go in front of the commands that follow. The death signal ends the program
        // if the test goes away first, and the last dashes end setpriv's own options.
        runAs = {"/usr/bin/setpriv", "--reuid=65534",       "--regid=65534",
                 "--clear-groups",   "--pdeathsig=SIGTERM", "--"};
        // Nobody needs search permission on each directory along a path, so opening only the
        // innermost would not be enough.
        for (const auto& dir : {home.path(), home.path() / "config",
                                home.path() / "config" / "pelmora",
                                home.path() / "config" / "pelmora" / "ports"}) {
            ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << dir;
        }
        ASSERT_EQ(::chown(device().c_str(), 65534, 65534), 0);  // as a dialout member has it
    }
    std::filesystem::create_directory(Path("locked"));
    // Mode 0555 lets the directory be listed and entered but nothing be created in it.
    ASSERT_EQ(::chmod(Path("locked").c_str(), 0555), 0);
    // Counted after StartLoad, so requests made while starting are not blamed on the command.
    const auto requestsBefore = Requests().size();
    const CtlRun run = Ctl({"discharge", "--current", "1", "--cutoff", "9", "--max-time", "2",
                            "--archive", Path("locked/archive.sqlite")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("archive " + Path("locked/archive.sqlite")), std::string::npos) << run.err;
    EXPECT_EQ(Requests().size(), requestsBefore) << "the load was touched";
    EXPECT_FALSE(std::filesystem::exists(Path("locked/archive.sqlite")));
    // The same user, whose default archive cannot be made either, runs without one.
    const CtlRun without = Ctl({"discharge", "--current", "1", "--cutoff", "9", "--max-time", "1",
                                "--interval", "0.2", "--no-archive"});
    EXPECT_EQ(without.status, 10) << without.err;
    EXPECT_FALSE(std::filesystem::exists(Path("data"))) << "--no-archive made an archive";
    // What follows runs as the test's own user again.
    runAs.clear();
    EXPECT_EQ(InputState(), "off");
}

// What cannot be carried out as given ends with status 2 before the load is touched.
TEST_F(ArchiveRunTest, WordsThatCannotBeCarriedOutEndWithStatusTwo) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // The cell has to exist for two of the cases: adding it a second time, and showing it with
    // grades in the wrong order.
    ASSERT_EQ(Ctl({"cells", "add", "A1", "--chemistry", "li-ion", "--capacity", "2"}).status, 0);
    // Each case pairs the words with a part of the message, which shows that the command was
    // refused for the intended reason. For example, zz does not have the form of a run id, while
    // abc does and is then not found.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"discharge", "--current", "1", "--cutoff", "9", "--cell", "Z9"}, "--cell Z9: no such cell"},
        {{"discharge", "--current", "1", "--cutoff", "9", "--no-archive", "--archive", Path("a.sqlite")},
         "--no-archive leaves no archive"},
        {{"cells", "add", "A1", "--chemistry", "li-ion", "--capacity", "2"}, "A1 is there already"},
        {{"cells", "add", "A2", "--capacity", "2"}, "add needs --chemistry"},
        {{"cells", "show", "A1", "--grade", "80,90"}, "--grade takes percentages high to low"},
        {{"runs", "list", "--bdf", "x"}, "--bdf is not for list"},
        {{"runs", "show", "zz"}, "'zz' is not a run id"},
        {{"runs", "show", "abc"}, "no run abc"},
        {{"runs", "list", "--since", "yesterday"}, "--since takes a date"},
        {{"runs", "compare", "abc", "--plot", Path("x.jpg")}, "--plot needs a name ending"},
        {{"runs", "fly"}, "unknown word 'fly'"},
    };
    const auto requests = Requests().size();
    // The failure text uses the second word, so a case needs at least two.
    for (const auto& [words, message] : cases) {
        const CtlRun run = Ctl(words);
        EXPECT_EQ(run.status, 2) << words.front() << " " << words.at(1) << ": " << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    EXPECT_EQ(Requests().size(), requests) << "the load was touched";
}

// --archive postgresql://: the run recorded live in the lab's database, its cell with it.
TEST_F(ArchiveRunTest, ADischargeIsRecordedLiveInPostgres) {
    if (const auto missing = PostgresServer::Missing()) GTEST_SKIP() << *missing;
    const PostgresServer server;
    // A constructor returns nothing, so a server that did not start is reported through failure().
    // Once it runs, libpq takes the password from the file PGPASSFILE names, which the started
    // programs inherit; the URL may not carry one.
    ASSERT_TRUE(server.failure().empty()) << server.failure();
    ::setenv("PGPASSFILE", server.passfile().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const CtlRun add = Ctl({"cells", "add", "L1", "--chemistry", "lead-acid", "--capacity", "20",
                            "--archive", server.Url()});
    ASSERT_EQ(add.status, 0) << add.err;
    const CtlRun run = Ctl({"discharge", "--current", "1", "--cutoff", "9", "--max-time", "2",
                            "--interval", "0.2", "--csv-format", "bdf", "--csv", Path("d.csv"),
                            "--cell", "L1", "--archive", server.Url()});
    ASSERT_EQ(run.status, 10) << run.err;
    const CtlRun list = Ctl({"runs", "list", "--json", "--cell", "L1", "--archive", server.Url()});
    ::unsetenv("PGPASSFILE");
    // One line means the list, narrowed to cell L1, found this run and no other.
    ASSERT_EQ(Lines(list.out).size(), 1u) << list.out << list.err;
    const QJsonObject listed =
        QJsonDocument::fromJson(QByteArray::fromStdString(Lines(list.out)[0])).object();
    EXPECT_EQ(listed["state"].toString(), "ended");
    ::setenv("PGPASSFILE", server.passfile().c_str(), 1);
    // The export reads the rows back from the server, so it needs the password file again.
    const CtlRun exported = Ctl({"runs", "export", Id(listed), "--bdf", Path("x"), "--archive",
                                 server.Url()});
    ::unsetenv("PGPASSFILE");
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(FileText(Path("x.bdf.csv")), FileText(Path("d.csv")));
    EXPECT_FALSE(std::filesystem::exists(ArchivePath())) << "the bench's own archive was not used";
}

}  // namespace
}  // namespace pelmora::ctl::test
