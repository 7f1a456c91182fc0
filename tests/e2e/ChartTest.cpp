// The chart window of the real console against the virtual load: opened from a readout,
// fed while the console polls, broken where readings were missing, and exported.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "../chart/ChartProbes.h"
#include "ConsoleFixture.h"
#include "app/ConsoleProgram.h"
#include "chart/ChartView.h"
#include "chart/ChartWindow.h"
#include "chart/CurvePlot.h"
#include "control/LinkIndicator.h"
#include "history/Quantity.h"
#include "link/GbkCodec.h"
#include "testwindow/TestWindow.h"

namespace pelmora::e2e {
namespace {

// A whole console program is driven by clicks and keys while it polls a virtual load, and what the
// chart draws, states and exports is compared with the program's own history and readouts. A
// typical test starts the load, connects, waits for readings, double-clicks a readout and then
// inspects the chart. Everything hangs on the one ConsoleProgram the fixture holds. Chart() is
// null until a readout has been double-clicked, so OpenFrom has to come before any use of it.
// Helpers that assert are wrapped in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT only leaves
// the helper itself.
constexpr std::size_t kVoltage = 0;
// Curve numbers as the plot counts them. The values of a reading are ordered differently: the
// current is curve 1 but values[3].
constexpr std::size_t kCurrent = 1;
// Time allowed for one reading; the waits below are multiples of it.
constexpr int kReadingMs = 1200;

class ChartTest : public ConsoleFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ConsoleFixture::SetUp());
        // The program wires its own window, console and chart.
        console.reset();
        // The inherited pointers stay null from here on, so tests must go through Window() and
        // TheConsole() instead.
        io.reset();
        window.reset();
        program = std::make_unique<ConsoleProgram>();
        program->Show();
    }
    void TearDown() override {
        // The program goes first, so that it is no longer polling when the base fixture cleans up.
        program.reset();
        ConsoleFixture::TearDown();
    }

    MainWindow& Window() { return program->window; }
    Console* TheConsole() override { return &program->console; }
    ChartWindow* Chart() { return program->charts.chart(); }

    void ConnectAndRead(std::size_t readings) {
        Click(Window().按钮1);
        ASSERT_EQ(Window().外形框1->fillColour(), kColourConnected);
        ASSERT_NO_FATAL_FAILURE(WaitForReadings(readings));
    }
    void WaitForReadings(std::size_t more) {
        // The target counts from the present size because the history outlives a reconnect; older
        // readings must not satisfy the wait. Asking for 2 more allows (2 + 3) * 1200 = 6000 ms.
        const std::size_t target = program->history.size() + more;
        ASSERT_TRUE(WaitFor([&] { return program->history.size() >= target; },
                            static_cast<int>(more + 3) * kReadingMs))
            << program->history.size() << " of " << target << " readings";
    }
    void OpenFrom(QLineEdit* readout) {
        QTest::mouseDClick(readout, Qt::LeftButton);
        ASSERT_NE(Chart(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Chart()));
    }
    std::vector<QList<QPointF>> Lines(std::size_t q) { return test::DrawnLines(Chart()->plot(), q); }
    std::size_t Points(std::size_t q) { return test::PointsDrawn(Chart()->plot(), q); }
    // The order matters: the CSV test indexes this list with kQuantities[q].readout, so each field
    // must stay at its readout's position.
    std::vector<QLineEdit*> Readouts() {
        MainWindow& w = Window();
        return {w.编辑框1, w.编辑框2, w.编辑框3, w.编辑框4, w.编辑框5,
                w.编辑框6, w.编辑框7, w.编辑框8, w.编辑框9};
    }

    std::unique_ptr<ConsoleProgram> program;
};

TEST_F(ChartTest, ADoubleClickOpensTheChartWithThatCurveAndItGrowsWhileThePollGoesOn) {
    // Register 4 counts hundredths of an ampere: 1000 is drawn as 10.0 and shown as "10.00A".
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--set", "4=1000"}));
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(2));
    for (QLineEdit* readout : Readouts()) EXPECT_EQ(readout->toolTip(), QString("双击查看曲线"));
    EXPECT_EQ(Chart(), nullptr);

    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框4));
    EXPECT_EQ(Chart()->windowTitle(), QString("曲线"));
    EXPECT_TRUE(Chart()->findChild<QCheckBox*>(QStringLiteral("电流"))->isChecked());
    EXPECT_TRUE(Chart()->plot().IsShown(kCurrent));
    const std::size_t before = Points(kCurrent);
    // Readings taken before the window existed are drawn as well, not just those that arrive after
    // it opens.
    EXPECT_EQ(before, program->history.size());
    ASSERT_TRUE(WaitFor([&] { return Points(kCurrent) >= before + 2; }, 4 * kReadingMs));
    EXPECT_EQ(Lines(kCurrent).size(), 1u);
    EXPECT_EQ(Lines(kCurrent).back().back().y(), 10.0);
    EXPECT_EQ(Window().编辑框4->text(), QString("10.00A"));
}

// No load is started here: the chart has to open and close without a single reading.
TEST_F(ChartTest, OpeningAgainRaisesTheSameWindowAndEscClosesOnlyIt) {
    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框3));
    ChartWindow* first = Chart();
    QTest::keyClick(first, Qt::Key_Escape);
    // Esc hides the window without destroying it, so the pointer stays usable and the next
    // double-click must bring back the same object.
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(Window().isVisible());

    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框1));
    EXPECT_EQ(Chart(), first);
    EXPECT_TRUE(first->findChild<QCheckBox*>(QStringLiteral("温度1"))->isChecked());
    // The voltage was ticked by the first opening; a further double-click adds its curve and
    // leaves the earlier ones on.
    EXPECT_TRUE(first->findChild<QCheckBox*>(QStringLiteral("电压"))->isChecked());

    first->showMinimized();
    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框9));
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->findChild<QCheckBox*>(QStringLiteral("运行时间"))->isChecked());

    Window().close();
    EXPECT_FALSE(first->isVisible());
}

// The test window of the console is asked for from the chart window: one window, opened by
// the first click and brought back by the next, never a second.
TEST_F(ChartTest, TheBatteryTestButtonOpensTheConsolesOneTestWindow) {
    // Hidden windows are in topLevelWidgets() too, so a second test window would be counted even
    // if it never appeared.
    const auto testWindows = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<TestWindow*>(top) != nullptr) ++count;
        }
        return count;
    };
    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框1));
    auto* button = Chart()->findChild<QPushButton*>(QStringLiteral("电池测试…"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(testWindows(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    TestWindow* first = program->tests.window();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("电池测试"));
    EXPECT_EQ(testWindows(), 1);

    first->showMinimized();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(program->tests.window(), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());
    // Closing must only hide the window: the same pointer is expected back after the next click.
    first->close();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(program->tests.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(testWindows(), 1);
}

// The readings of the CSV between two times in ms, summed up as the chart's cursors do for
// the voltage and the current: lowest, highest (as written) and the mean to one more decimal.
constexpr const char* kSpanFromCsv = R"(
import csv, datetime, sys
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
a, b = int(sys.argv[2]), int(sys.argv[3])
inside = [r for r in rows[1:] if a <= round(datetime.datetime.fromisoformat(r[0]).timestamp() * 1000) <= b]
assert inside
out = []
for column, name, unit, decimals in ((1, '电压', 'V', 1), (2, '电流', 'A', 2)):
    values = [r[column] for r in inside]
    numbers = [float(v) for v in values]
    lowest = min(values, key=float)
    highest = max(values, key=float)
    mean = sum(numbers) / len(numbers)
    out.append('%s 最小 %s 最大 %s 平均 %.*f %s' % (name, lowest, highest, decimals + 1, mean, unit))
print('   '.join(out))
)";

// Ten steps in a row no longer hold the poll back: the measurements are read between them, so
// the line goes on unbroken.
TEST_F(ChartTest, TenQuickStepsLeaveTheLineWhole) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on"}));
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(2));
    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框3));
    Chart()->findChild<QPushButton*>(QStringLiteral("1分钟"))->click();
    const std::size_t before = program->history.size();
    for (int step = 0; step < 10; ++step) Click(Window().按钮6);
    ASSERT_NO_FATAL_FAILURE(WaitForReadings(2));
    // With 2 readings before the clicks and 2 after, at least 2 + 2 = 4 points are awaited. The
    // line then has points from both sides of the steps, and a single segment proves that they
    // left no gap.
    ASSERT_TRUE(WaitFor([&] { return Points(kVoltage) >= program->history.size() - before + 2; }, kReadingMs));
    EXPECT_EQ(Lines(kVoltage).size(), 1u);
}

// Constant current from the virtual load: the charge between the cursors is I·Δt, and their
// extremes and means are those of the exported readings between them.
TEST_F(ChartTest, CursorsOverAStretchAtConstantCurrentReadItsChargeAndExtremes) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--set", "4=1000"}));
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(2));
    // Readings from before the current settled would spoil the expected charge, so the stretch
    // starts at one that already shows 10.00 A.
    ASSERT_TRUE(WaitFor([&] { return program->history.back().values[3] == 1000; }, 4 * kReadingMs));
    const std::size_t first = program->history.size() - 1;
    // Twelve more readings guarantee that first + 10 exists and is not the newest one.
    ASSERT_NO_FATAL_FAILURE(WaitForReadings(12));
    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框4));
    // The view must stand still while times are turned into pixels and clicked, or the second
    // cursor would land elsewhere.
    Chart()->findChild<QPushButton*>(QStringLiteral("暂停"))->click();
    // Both cursors are aimed 300 ms inside the outer readings, between two samples, so the charge
    // has to include partial intervals at its ends.
    const std::int64_t aMs = program->history[first].timeMs + 300;
    const std::int64_t bMs = program->history[first + 10].timeMs - 300;
    CurvePlot& plot = Chart()->plot();
    auto* view = Chart()->findChild<ChartView*>();
    for (std::int64_t at : {aMs, bMs}) {
        // The time goes from plot coordinates to the scene and then to a viewport pixel, which is
        // where a real click arrives.
        const QPoint p = view->mapFromScene(plot.mapToScene(QPointF(plot.XOf(at), plot.plotArea().center().y())));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }
    ASSERT_TRUE(Chart()->cursors().both());
    // A click lands on a whole pixel, so the times are read back from the cursors; aMs and bMs are
    // only approximate.
    const std::int64_t a = *Chart()->cursors().a();
    const std::int64_t b = *Chart()->cursors().b();
    const QStringList lines = Chart()->statisticsText().split('\n');
    ASSERT_EQ(lines.size(), 5) << Chart()->statisticsText().toStdString();
    // The text "未计入" would mean that part of the stretch was left out of the charge.
    EXPECT_FALSE(lines[4].contains(QStringLiteral("未计入"))) << lines[4].toStdString();
    const double charge = lines[4].section(QStringLiteral("电荷 "), 1).section(' ', 0, 0).toDouble();
    // Amperes times milliseconds over 3600 gives mAh: 10 A for 10000 ms is 27.78. The tolerance is
    // one percent.
    const double expected = 10.0 * static_cast<double>(b - a) / 3600.0;
    EXPECT_NEAR(charge, expected, expected * 0.01) << lines[4].toStdString();

    const QString path = home.filePath("readings.csv");
    Click(Chart()->findChild<QPushButton*>(QStringLiteral("导出CSV")));
    auto* dialog = Chart()->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    // QFileDialog::accept is protected, while QDialog declares it public; the call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    QProcess reader;
    // The script gets the cursor times in ms and keeps the rows between them, both ends included.
    // A failed assert in it gives a nonzero exit code, and its error text goes into the test's
    // message.
    reader.start(QStringLiteral(PELMORA_PYTHON), {"-c", kSpanFromCsv, path, QString::number(a), QString::number(b)});
    ASSERT_TRUE(reader.waitForFinished(10000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // "电压 最小 .. 最大 .. 平均 .. V   电流 最小 .. 最大 .. 平均 .. A" from the CSV, as the window says it.
    EXPECT_EQ(lines[3], QString::fromUtf8(reader.readAllStandardOutput()).trimmed());
}

// A command holds the poll back for over a second: the line goes on. A reconnect breaks it.
TEST_F(ChartTest, TheLineBreaksAcrossAReconnectButNotAcrossACommand) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on"}));
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(2));
    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框3));
    Click(Window().按钮6);  // +1: a quiet window of 1.2 s
    ASSERT_NO_FATAL_FAILURE(WaitForReadings(2));
    EXPECT_EQ(Lines(kVoltage).size(), 1u);

    // The first click disconnects and the second connects again; the history is kept across both.
    Click(Window().按钮1);
    Click(Window().按钮1);
    ASSERT_NO_FATAL_FAILURE(WaitForReadings(2));
    // Equality shows that the break drops no reading: the points are only divided between two
    // segments.
    ASSERT_TRUE(WaitFor([&] { return Points(kVoltage) == program->history.size(); }, kReadingMs));
    const auto lines = Lines(kVoltage);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GE(lines[1].size(), 2);
}

// Python's csv module stands for the standard reader: it checks the shape and the times and
// prints the last row.
constexpr const char* kReadCsv = R"(
import csv, datetime, sys
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
assert rows[0][0] == '时间' and len(rows[0]) == 10, rows[0]
times = [datetime.datetime.fromisoformat(r[0]) for r in rows[1:]]
assert all(t.tzinfo is not None for t in times)
assert times == sorted(times)
assert all(len(r) == 10 and all(float(x) >= 0 for x in r[1:]) for r in rows[1:])
print(len(rows) - 1)
print('\t'.join(rows[-1]))
)";

TEST_F(ChartTest, TheCsvExportReadsWithAStandardReaderAndEndsWithTheReadouts) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--set", "4=1234"}));
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(3));
    ASSERT_NO_FATAL_FAILURE(OpenFrom(Window().编辑框3));
    const QString path = home.filePath("readings.csv");
    Click(Chart()->findChild<QPushButton*>(QStringLiteral("导出CSV")));
    auto* dialog = Chart()->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does; written at once
    std::vector<QString> shown;
    for (QLineEdit* readout : Readouts()) shown.push_back(readout->text());
    // The readouts and the count are captured before the reader runs, so that they belong to the
    // same moment as the exported file.
    const std::size_t held = program->history.size();

    QProcess reader;
    reader.start(QStringLiteral(PELMORA_PYTHON), {"-c", kReadCsv, path});
    ASSERT_TRUE(reader.waitForFinished(10000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(reader.readAllStandardOutput()).split('\n');
    ASSERT_GE(out.size(), 2);
    // The script prints the number of data rows first: one row for each reading held.
    EXPECT_EQ(out[0].toULongLong(), held);
    const QStringList last = out[1].split('\t');
    ASSERT_EQ(last.size(), 10);
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        const std::size_t r = kQuantities[q].readout;
        // Column 0 is the time, hence the + 1. The comparison is by text, so the decimals must
        // agree as well: a current written as 12.34 plus the suffix A has to equal a readout of
        // "12.34A".
        EXPECT_EQ(last[static_cast<qsizetype>(q) + 1] + FromGbk(Gbk(kMeasurementReadouts[r].suffix)),
                  shown[r])
            << kQuantities[q].name;
    }
}

}  // namespace
}  // namespace pelmora::e2e
