// The battery test window's runs in the archive, against the virtual load: the real window
// and console offscreen, the archive pelmora-ctl reads by default, pelmora-ctl to read it.

#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <functional>
#include <ostream>

#include "ConsoleFixture.h"
#include "records/BdfMetadata.h"
#include "testwindow/TestWindow.h"

namespace pelmora::e2e {
namespace {

// A rest and a short draw at 1 A: about 1 mAh and 12 mWh from the virtual load, in seconds.
std::string ShortProgram(const std::string& limits) {
    return "interval = 1.2\n[guards]\ncutoff = 10\n[[step]]\nrest = 1.2\n"
           "[[step]]\ncc = 1\nuntil = { time = 3.6 }\n" +
           limits;
}

struct CtlRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

CtlRun Ctl(const QStringList& args) {
    QProcess ctl;
    ctl.start(PELMORA_CTL, args);
    if (!ctl.waitForFinished(20000)) return {};
    return {ctl.exitCode(), ctl.readAllStandardOutput(), ctl.readAllStandardError()};
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TestWindowArchiveTest : public ConsoleFixture {
  protected:
    void TearDown() override {
        test.reset();
        ConsoleFixture::TearDown();
    }
    // The window reads the archive's cells when it opens.
    void Open() {
        test = std::make_unique<TestWindow>(*console, (home.path() + "/tests").toStdString(),
                                            PELMORA_CONSOLE);
        test->show();
    }
    QString ArchivePath() const { return home.path() + "/data/pelmora/archive.sqlite"; }
    QLabel* Label(const char* name) const { return test->findChild<QLabel*>(name); }
    QComboBox* Cell() const { return test->findChild<QComboBox*>("电池编号"); }
    QDoubleSpinBox* Rated() const { return test->findChild<QDoubleSpinBox*>("额定容量"); }
    QPushButton* OpenReport() const { return test->findChild<QPushButton*>("打开报告"); }
    void SetProgram(const std::string& text) {
        test->findChild<QPlainTextEdit*>("程序")->setPlainText(QString::fromStdString(text));
    }
    // Runs the program to its end; fatal when it does not end in time.
    void RunToItsEnd(const std::string& program) {
        SetProgram(program);
        ASSERT_TRUE(test->StartTest()) << Label("档案")->text().toStdString() << "\n"
                                       << Label("程序错误")->text().toStdString();
        EXPECT_FALSE(OpenReport()->isEnabled()) << "no report before the end";
        ASSERT_TRUE(WaitFor([&] { return test->outcome().has_value(); }, 30000));
        ASSERT_EQ(test->outcome()->result.status, ctl::ExitStatus::Done)
            << test->outcome()->result.stopped;
    }

    std::unique_ptr<TestWindow> test;
};

// A cell chosen from the archive fills in its rated capacity; a new one typed in is added
// with its own. The run is in the archive with the new cell, its steps and its end, and
// runs export gives back the window's live files byte for byte; its report is beside them.
TEST_F(TestWindowArchiveTest, ARunIsArchivedWithItsNewCellAndExportsAsItsLiveFiles) {
    const CtlRun added = Ctl({"cells", "add", "OLD-1", "--chemistry", "lead-acid", "--capacity", "2.5"});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Open();
    ASSERT_EQ(Cell()->count(), 1);
    EXPECT_TRUE(Cell()->itemText(0).contains("2.500 Ah")) << Cell()->itemText(0).toStdString();
    Cell()->setCurrentIndex(0);
    emit Cell()->activated(0);
    EXPECT_EQ(Cell()->currentText(), QStringLiteral("OLD-1"));
    EXPECT_DOUBLE_EQ(Rated()->value(), 2.5);

    Cell()->setEditText(QStringLiteral("NEW-7"));
    Rated()->setValue(0.1);
    ASSERT_NO_FATAL_FAILURE(RunToItsEnd(ShortProgram("")));
    const TestOutcome& outcome = *test->outcome();
    EXPECT_FALSE(outcome.archiveFailure.has_value()) << *outcome.archiveFailure;

    const CtlRun cells = Ctl({"cells", "list"});
    ASSERT_EQ(cells.status, 0) << cells.err.toStdString();
    EXPECT_TRUE(cells.out.contains("NEW-7")) << cells.out.toStdString();
    const CtlRun listed = Ctl({"runs", "list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    const QJsonObject run = QJsonDocument::fromJson(listed.out.trimmed()).object();
    EXPECT_EQ(run["run"].toString().toStdString(), outcome.runId);
    EXPECT_EQ(run["cell"].toString(), QStringLiteral("NEW-7"));
    EXPECT_EQ(run["kind"].toString(), QStringLiteral("run"));
    EXPECT_EQ(run["state"].toString(), QStringLiteral("ended"));
    EXPECT_EQ(run["status"].toInt(-1), 0);
    const CtlRun shown = Ctl({"runs", "show", QString::fromStdString(outcome.runId)});
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    for (const char* expected : {"rated capacity: 0.100 Ah", "software: pelmora-console ",
                                 "step 1 (rest", "step 2 (cc 1"}) {
        EXPECT_TRUE(shown.out.contains(expected)) << expected << " in\n" << shown.out.toStdString();
    }

    const QString again = home.path() + "/again";
    const CtlRun exported = Ctl({"runs", "export", QString::fromStdString(outcome.runId), "--bdf", again});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    const QString live = QString::fromStdString(outcome.files.csv);
    ASSERT_FALSE(FileBytes(live).isEmpty());
    EXPECT_EQ(FileBytes(again + ".bdf.csv"), FileBytes(live));
    const QString liveMetadata = QString::fromStdString(ctl::BdfMetadataPath(outcome.files.csv));
    ASSERT_FALSE(FileBytes(liveMetadata).isEmpty());
    EXPECT_EQ(FileBytes(again + ".bdf.json"), FileBytes(liveMetadata));

    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(outcome.files.report)));
    EXPECT_TRUE(OpenReport()->isEnabled());
    // A report gone since is said, not opened.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(outcome.files.report)));
    OpenReport()->click();
    EXPECT_FALSE(OpenReport()->isEnabled());
    EXPECT_TRUE(Label("报告")->text().startsWith(QStringLiteral("报告已不在: ")))
        << Label("报告")->text().toStdString();
    EXPECT_TRUE(Label("档案记录")->text().contains(QString::fromStdString(outcome.runId)))
        << Label("档案记录")->text().toStdString();
}

// A report that cannot be written is said in red and leaves "打开报告" disabled; the run is in
// the archive all the same.
TEST_F(TestWindowArchiveTest, AReportThatCannotBeWrittenIsSaidAndCannotBeOpened) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes a directory whatever its mode; run as an ordinary user";
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Open();
    SetProgram(ShortProgram(""));
    ASSERT_TRUE(test->StartTest()) << Label("档案")->text().toStdString();
    // The live file is open by now; nothing new may be made beside it.
    const QString tests = home.path() + "/tests";
    ASSERT_TRUE(WaitFor([&] { return !QDir(tests).isEmpty(); }, 5000));
    ASSERT_TRUE(QFile::setPermissions(tests, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(WaitFor([&] { return test->outcome().has_value(); }, 30000));
    QFile::setPermissions(tests, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const TestOutcome& outcome = *test->outcome();
    EXPECT_FALSE(outcome.archiveFailure.has_value()) << *outcome.archiveFailure;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(outcome.files.report)));
    EXPECT_FALSE(OpenReport()->isEnabled());
    const QLabel* report = Label("报告");
    EXPECT_TRUE(report->text().startsWith(QStringLiteral("报告未能写入: cannot write ")))
        << report->text().toStdString();
    EXPECT_TRUE(report->styleSheet().contains("#c0392b"));
}

struct VerdictLine {
    const char* colour;
    const char* text;  // where it begins
};

constexpr char kGreen[] = "#1a7f37";
constexpr char kRed[] = "#c0392b";

struct VerdictCase {
    const char* name;
    const char* limits;
    const char* verdict;  // the window's first line
    std::vector<VerdictLine> lines;  // the verdict's and each limit's, in the window
    const char* summary;  // how the summary ends, as pelmora-ctl run prints it; none: no verdict
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowVerdict : public TestWindowArchiveTest,
                      public ::testing::WithParamInterface<VerdictCase> {};

// Each limit with what was found and whether it was met, the verdict in words and colour, in
// the window and in the summary as pelmora-ctl run prints it.
TEST_P(WindowVerdict, EachLimitAndTheVerdictInWordsAndColour) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Open();
    EXPECT_FALSE(QFileInfo::exists(ArchivePath())) << "opening the window makes no archive";
    ASSERT_NO_FATAL_FAILURE(RunToItsEnd(ShortProgram(GetParam().limits)));
    const QString verdict = Label("判定")->text();
    const QString words = QTextDocumentFragment::fromHtml(verdict).toPlainText();
    EXPECT_TRUE(words.startsWith(QString::fromUtf8(GetParam().verdict))) << verdict.toStdString();
    for (const VerdictLine& line : GetParam().lines) {
        // Each line in its own colour: what was met green, what was not red.
        const QString html = QStringLiteral("color: %1\">%2").arg(line.colour, QString::fromUtf8(line.text).toHtmlEscaped());
        EXPECT_TRUE(verdict.contains(html)) << html.toStdString() << " in\n" << verdict.toStdString();
    }
    const std::string& summary = test->outcome()->summaryText;
    if (GetParam().summary == nullptr) {
        EXPECT_EQ(summary.find("pass or fail"), std::string::npos) << summary;
    } else {
        EXPECT_TRUE(summary.ends_with(GetParam().summary)) << summary;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TestWindow, WindowVerdict,
    ::testing::Values(
        VerdictCase{"OneLimitMetAndOneNot",
                    "[pass]\ncapacity_at_least = \"0.1 mAh\"\nenergy_at_least = \"100 Wh\"\n",
                    "判定: 不合格",
                    {{kRed, "判定: 不合格"},
                     {kGreen, "✔ 合格    capacity_at_least = \"0.1 mAh\": 0.00"},
                     {kRed, "✘ 不合格  energy_at_least = \"100 Wh\": 0.0"}},
                    "Wh\n  the run fails\n"},
        VerdictCase{"EveryLimitMet", "[pass]\nenergy_at_least = \"0.001 Wh\"\n", "判定: 合格",
                    {{kGreen, "判定: 合格"}, {kGreen, "✔ 合格    energy_at_least = \"0.001 Wh\": 0.0"}},
                    "\n  the run passes\n"},
        VerdictCase{"NoLimits", "", "判定: 程序未设合格限值", {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnwritableArchive {
    const char* name;
    bool asUserOnly;  // root writes where the user may not
    std::function<void(const QString& data)> spoil;
    const char* says;  // the archive's own words
};

void PrintTo(const UnwritableArchive& c, std::ostream* os) {
    *os << c.name;
}

class UnwritableArchiveTest : public TestWindowArchiveTest,
                              public ::testing::WithParamInterface<UnwritableArchive> {};

// The start is refused with the archive's reason in red, before anything is sent: the load
// sees the console's polls and no write.
TEST_P(UnwritableArchiveTest, RefusesTheStartWithTheReasonAndSendsNothing) {
    if (GetParam().asUserOnly && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes a directory whatever its mode; run as an ordinary user";
    }
    GetParam().spoil(home.path() + "/data");
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Open();
    SetProgram(ShortProgram(""));
    Cell()->setEditText(QStringLiteral("A1"));
    EXPECT_FALSE(test->StartTest());
    const QLabel* state = Label("档案");
    EXPECT_TRUE(state->text().startsWith(QStringLiteral("未开始: 档案 ") + ArchivePath()))
        << state->text().toStdString();
    EXPECT_TRUE(state->text().contains(GetParam().says)) << state->text().toStdString();
    EXPECT_TRUE(state->styleSheet().contains("#c0392b"));
    EXPECT_FALSE(test->Running());
    ASSERT_TRUE(WaitFor([&] { return ReadReplies(Trace(), 0x04).size() >= 2; }, 5000));
    EXPECT_TRUE(Writes(Trace()).empty());
    EXPECT_FALSE(OpenReport()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    TestWindow, UnwritableArchiveTest,
    ::testing::Values(
        UnwritableArchive{"AFileWhereItsDirectoryGoes", false,
                          [](const QString& data) {
                              ASSERT_TRUE(QDir().mkpath(data));
                              QFile file(data + "/pelmora");
                              ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                          },
                          "cannot make the directory"},
        UnwritableArchive{"ADirectoryThatMayNotBeWritten", true,
                          [](const QString& data) {
                              ASSERT_TRUE(QDir().mkpath(data + "/pelmora"));
                              ASSERT_TRUE(QFile::setPermissions(
                                  data + "/pelmora", QFile::ReadOwner | QFile::ExeOwner));
                          },
                          "unable to open database file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora::e2e
