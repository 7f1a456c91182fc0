// The chart window as a real widget, offscreen: its curves, following, dragging, zooming,
// hovering, time windows, exports, and that it draws nothing while it is not shown.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QSet>
#include <cmath>
#include <memory>
#include <set>

#include "../history/HistoryFixtures.h"
#include "ChartProbes.h"
#include "chart/ChartSettings.h"
#include "chart/ChartView.h"
#include "chart/ChartWindow.h"
#include "chart/CurvePlot.h"
#include "chart/QuantityText.h"
#include "chart/ReadoutLines.h"
#include "history/SampleClock.h"
#include "history/SampleCsv.h"
#include "history/SampleHistory.h"
#include "support/NotRootForFiles.h"

namespace pelmora {
namespace {

using test::kEveryMs;
using test::Reading;

// Indexes into kQuantities, which the plot also takes wherever it asks for a q.
constexpr std::size_t kVoltage = 0;
constexpr std::size_t kCurrent = 1;
constexpr std::size_t kPower = 2;
constexpr std::size_t kTemperature2 = 5;

// Drives the window as a user would: Add feeds it readings, Mouse, Click and Drag send events to
// the view's viewport, and the tests then look at the plot and the texts. The window sees what is
// appended to history without being handed it again, so history and clock are declared before it
// and outlive it.
class ChartWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        // Must come before the window is made: its settings live under this directory, and a
        // user's own must neither steer the test nor be overwritten.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        window = std::make_unique<ChartWindow>(history, clock);
    }

    // The assertion ends only this function, so the tests call it inside ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    void Show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The numbers in breaks count from the first reading of the test, not of this call: next runs
    // on from one Add to the following. Add(20, {12}) as the first call makes readings 0 to 19
    // with a new stretch at 12.
    void Add(std::int64_t count, std::initializer_list<std::int64_t> breaks = {}) {
        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t n = next++;
            const bool starts = n == 0 || std::find(breaks.begin(), breaks.end(), n) != breaks.end();
            // The reading goes into the history first, because SampleAdded carries no reading and
            // the window has to find it there.
            history.Append(Reading(n, starts));
            window->SampleAdded();
        }
    }

    std::vector<QList<QPointF>> Drawn(std::size_t q) const {
        return test::DrawnLines(window->plot(), q);
    }
    std::size_t PointsDrawn(std::size_t q) const { return test::PointsDrawn(window->plot(), q); }

    ChartView& View() const { return *window->findChild<ChartView*>(); }
    // Looks the button up by its object name and does not check the result, so a renamed button
    // has to be renamed in the tests too.
    QPushButton& Button(const char* name) const {
        return *window->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    // The drawn stretch is widthMs wide and has the newest reading in its last tenth.
    ::testing::AssertionResult ShowsTheNewestIn(std::int64_t widthMs) const {
        const TimeRange r = window->plot().drawnRange();
        const std::int64_t newest = history.back().timeMs;
        // For the one-minute window the newest reading must lie in the last 6000 ms before the
        // right edge, and not past it.
        if (r.widthMs() == widthMs && newest <= r.toMs && newest >= r.toMs - widthMs / 10) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "drawn [" << r.fromMs << ", " << r.toMs << "], newest " << newest;
    }

    // Where the moment lies in the view's viewport, halfway up the plot.
    QPoint PointAt(std::int64_t timeMs) const {
        const CurvePlot& plot = window->plot();
        // The result is a whole pixel, so a time taken back from it can be off by up to about a
        // pixel's worth of milliseconds; the checks on cursors allow for that.
        return View().mapFromScene(QPointF(plot.XOf(timeMs), plot.plotArea().center().y()));
    }

    // button is the one that changed and held are those down after the event: a press has both, a
    // move has just held, a release just button. sendEvent returns when the event has been
    // handled, so the effect can be checked on the next line.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* viewport = View().viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    // Press and release at one point with no move between them, which is what tells a click from a
    // drag.
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        Mouse(QEvent::MouseButtonPress, at, button, button);
        Mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }

    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // The file dialog the button opened, answered with path.
    void Answer(const char* button, const QString& path) {
        // Works as long as the button opens the dialog and returns; a dialog run with exec() would
        // hold the click here and never be answered.
        Button(button).click();
        auto* dialog = window->findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // accept is protected in QFileDialog and public in QDialog; being virtual, it still runs
        // the file dialog's own.
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    }

    QTemporaryDir config;
    SampleHistory history;
    SampleClock clock;
    std::unique_ptr<ChartWindow> window;
    // The number of the next reading, kept across calls to Add.
    std::int64_t next = 0;
};

TEST_F(ChartWindowTest, OpensWithVoltageAndCurrentCheckedAndChecksWhatItIsAskedToShow) {
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        // The length is passed along because a string view's data need not end in a null
        // character.
        const auto* box = window->findChild<QCheckBox*>(
            QString::fromUtf8(kQuantities[q].name.data(),
                              static_cast<qsizetype>(kQuantities[q].name.size())));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), q == kVoltage || q == kCurrent) << kQuantities[q].name;
    }
    // Showing a quantity adds its curve and leaves the others checked, as the voltage's box
    // confirms.
    window->ShowQuantity(kTemperature2);
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("温度2"))->isChecked());
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("电压"))->isChecked());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("曲线"));
}

TEST_F(ChartWindowTest, DrawsEachUnbrokenStretchAsALineOfItsOwn) {
    Add(20, {12});
    ASSERT_NO_FATAL_FAILURE(Show());
    const auto voltage = Drawn(kVoltage);
    ASSERT_EQ(voltage.size(), 2u);
    ASSERT_EQ(voltage[0].size(), 12);
    ASSERT_EQ(voltage[1].size(), 8);
    // Points are the time in milliseconds against the value in its unit: the voltage starts at
    // 10.0 V and rises by 0.1 V a reading, so reading 12 stands at 11.2 V.
    EXPECT_EQ(voltage[0].front(), QPointF(static_cast<qreal>(Reading(0).timeMs), 10.0));
    EXPECT_EQ(voltage[1].front(), QPointF(static_cast<qreal>(Reading(12).timeMs), 11.2));
    EXPECT_EQ(Drawn(kCurrent).size(), 2u);
    // An unchecked quantity has no line at all; checking it draws the readings that came before as
    // well.
    EXPECT_TRUE(Drawn(kPower).empty());
    window->findChild<QCheckBox*>(QStringLiteral("功率"))->click();
    EXPECT_EQ(PointsDrawn(kPower), 20u);
}

TEST_F(ChartWindowTest, NewReadingsExtendTheLinesWhileFollowing) {
    Add(5);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(PointsDrawn(kVoltage), 5u);
    Add(3);
    EXPECT_EQ(PointsDrawn(kVoltage), 8u);
    EXPECT_EQ(Drawn(kVoltage).back().back().x(), static_cast<qreal>(Reading(7).timeMs));
}

// Redrawing axes and whole lines costs milliseconds: while the readings fit the stretch and
// the scales, a new one redraws only the last piece of each line.
TEST_F(ChartWindowTest, ANewReadingRedrawsOnlyTheEndOfTheLine) {
    Add(300);
    ASSERT_NO_FATAL_FAILURE(Show());
    const std::vector<QLineSeries*>& pieces = window->plot().PiecesOf(kVoltage);
    // With several pieces the test can tell a redraw of the last one from a redraw of the whole
    // line.
    ASSERT_GT(pieces.size(), 3u);
    std::vector<int> replaced(pieces.size());
    // Counts the redraws of each piece by its index, while rescaled below counts range changes of
    // the value axes and the time axis together.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        QObject::connect(pieces[i], &QXYSeries::pointsReplaced, [&replaced, i] { ++replaced[i]; });
    }
    int rescaled = 0;
    for (QAbstractAxis* axis : window->plot().axes(Qt::Vertical)) {
        QObject::connect(qobject_cast<QValueAxis*>(axis), &QValueAxis::rangeChanged,
                         [&rescaled] { ++rescaled; });
    }
    QObject::connect(qobject_cast<QValueAxis*>(window->plot().axes(Qt::Horizontal).front()),
                     &QValueAxis::rangeChanged, [&rescaled] { ++rescaled; });
    // The last pieces may be empty, so the last one with points is searched from the back. With 6
    // pieces of which 2 are empty at the end, the distance to rend is 4, and 4 - 1 gives index 3.
    const auto lastDrawn = std::find_if(pieces.rbegin(), pieces.rend(),
                                        [](const QLineSeries* s) { return s->count() > 0; });
    const auto last = static_cast<std::size_t>(std::distance(lastDrawn, pieces.rend()) - 1);
    Add(1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(replaced[i], i == last ? 1 : 0) << "piece " << i << " of " << pieces.size();
    }
    EXPECT_EQ(rescaled, 0);
    // The pieces are joined again before counting, so a point shared by two neighbours counts
    // once.
    EXPECT_EQ(PointsDrawn(kVoltage), 301u);
}

// Polling must not pay for a chart nobody sees.
TEST_F(ChartWindowTest, DrawsNothingWhileNotShown) {
    Add(5);
    // Before the first showing not even empty pieces exist.
    EXPECT_TRUE(window->plot().PiecesOf(kVoltage).empty());
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(PointsDrawn(kVoltage), 5u);
    window->hide();
    Add(4);
    // The hidden window keeps the 5 points it had; the 4 new readings are in the history and are
    // drawn when it is shown again.
    EXPECT_EQ(PointsDrawn(kVoltage), 5u);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(PointsDrawn(kVoltage), 9u);
    // A case apart from hiding, as Qt still calls a minimized window visible.
    window->showMinimized();
    Add(2);
    EXPECT_EQ(PointsDrawn(kVoltage), 9u);
    window->showNormal();
    EXPECT_EQ(PointsDrawn(kVoltage), 11u);
}

TEST_F(ChartWindowTest, ADragStopsFollowingUntilFollowIsPressed) {
    Add(200);
    ASSERT_NO_FATAL_FAILURE(Show());
    Button("1分钟").click();
    EXPECT_TRUE(Button("跟随").isChecked());
    const TimeRange before = window->plot().drawnRange();
    const QPoint middle = PointAt(before.fromMs + before.widthMs() / 2);
    // A drag along the plot shifts the range by the same time at both ends, so its width stays.
    Drag(middle, middle + QPoint(100, 0));
    const TimeRange dragged = window->plot().drawnRange();
    EXPECT_LT(dragged.toMs, before.toMs);  // dragged to the right: earlier readings come in
    EXPECT_EQ(dragged.widthMs(), before.widthMs());
    EXPECT_FALSE(window->timeView().following());
    EXPECT_FALSE(Button("跟随").isChecked());
    Add(5);
    // Not following means that new readings leave the range exactly where the drag put it.
    EXPECT_EQ(window->plot().drawnRange(), dragged);
    Button("跟随").click();
    EXPECT_TRUE(Button("跟随").isChecked());
    // Following again keeps the one-minute width chosen before the drag and does not fall back to
    // the ten minutes the window opens with.
    EXPECT_TRUE(ShowsTheNewestIn(60'000));
}

TEST_F(ChartWindowTest, TheWheelZoomsAroundThePointer) {
    Add(1000);
    ASSERT_NO_FATAL_FAILURE(Show());
    const TimeRange before = window->plot().drawnRange();
    // A third of the way across and not the middle, so the pointer is off the centre; the moment
    // must still be in the range after the zoom.
    const std::int64_t under = before.fromMs + before.widthMs() / 3;
    const QPoint at = PointAt(under);
    // An angle of 120 is one notch of an ordinary wheel, turned away from the user, which zooms
    // in.
    QWheelEvent wheel(at, View().viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View().viewport(), &wheel);
    const TimeRange zoomed = window->plot().drawnRange();
    EXPECT_LT(zoomed.widthMs(), before.widthMs());
    // After the zoom, time to position and back again still gives the same moment within a
    // millisecond.
    EXPECT_NEAR(static_cast<double>(window->plot().TimeAt(window->plot().XOf(under))),
                static_cast<double>(under), 1.0);
    EXPECT_LE(zoomed.fromMs, under);
    EXPECT_GE(zoomed.toMs, under);
    EXPECT_FALSE(window->timeView().following());
    // The zoomed width is none of the fixed windows, so none of their buttons may stay down.
    for (const char* name : {"1分钟", "10分钟", "1小时", "全部"}) {
        EXPECT_FALSE(Button(name).isChecked()) << name;
    }
}

TEST_F(ChartWindowTest, TheTimeWindowsShowTheNewestStretchOrAll) {
    Add(4000);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_TRUE(Button("10分钟").isChecked());
    EXPECT_TRUE(ShowsTheNewestIn(600'000));
    Button("1小时").click();
    EXPECT_TRUE(ShowsTheNewestIn(3'600'000));
    Button("全部").click();
    const TimeRange all = window->plot().drawnRange();
    // The whole range starts at the first reading exactly; its end may lie past the last one.
    EXPECT_EQ(all.fromMs, Reading(0).timeMs);
    EXPECT_GE(all.toMs, Reading(3999).timeMs);
    EXPECT_TRUE(Button("全部").isChecked());
    EXPECT_FALSE(Button("1小时").isChecked());
}

TEST_F(ChartWindowTest, HoverShowsTheTimeAndValuesOfTheNearestSample) {
    Add(30);
    ASSERT_NO_FATAL_FAILURE(Show());
    Button("1分钟").click();
    // A little after reading 20, nearer to it than to 21.
    Mouse(QEvent::MouseMove, PointAt(Reading(20).timeMs + kEveryMs / 4), Qt::NoButton, Qt::NoButton);
    // Reading 20 is 10.0 + 20 × 0.1 = 12.0 V and 500.00 - 20 × 0.01 = 499.80 A. The time is the
    // reading's own and not the pointer's, and just the two checked curves are named.
    const QString expected =
        QDateTime::fromMSecsSinceEpoch(Reading(20).timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
        QStringLiteral("   电压 12.0 V   电流 499.80 A");
    EXPECT_EQ(window->hoverText(), expected);
    // The mouse events here are made by the test, so leaving the view has to be sent as well.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View().viewport(), &leave);
    EXPECT_TRUE(window->hoverText().isEmpty());
}

TEST_F(ChartWindowTest, ExportsEverySampleAsCsvThroughTheSaveDialog) {
    Add(2000, {700});
    ASSERT_NO_FATAL_FAILURE(Show());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    ASSERT_NO_FATAL_FAILURE(Answer("导出CSV", path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray expected = CsvHeader();
    // Built from the history itself: neither the drawn range nor the break at reading 700 may cost
    // the file a line.
    for (std::size_t i = 0; i < history.size(); ++i) expected += CsvLine(history[i]);
    EXPECT_EQ(file.readAll(), expected);
    // The message gives the file's name without its directory.
    EXPECT_EQ(window->exportText(), QStringLiteral("已导出: readings.csv"));
}

// The words an SVG shows, in the order drawn, without spaces: a painter writes a line in runs.
QString SvgWords(const QByteArray& svg) {
    QString words;
    const QString text = QString::fromUtf8(svg);
    // Takes what stands between the end of each <text ...> tag and the next "<". A tag holding "电压
    // (V)" adds "电压(V)" once the spaces are gone.
    for (qsizetype at = text.indexOf(QStringLiteral("<text")); at >= 0; at = text.indexOf(QStringLiteral("<text"), at + 1)) {
        const qsizetype open = text.indexOf(QLatin1Char('>'), at) + 1;
        words += text.mid(open, text.indexOf(QLatin1Char('<'), open) - open);
    }
    // With the spaces removed, whatever is looked for in the result has to be written without
    // spaces too, as the tests do with the date.
    return words.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
}

// The picture stands on its own: a title line with the date and span, a legend with units
// above the plot, and the cursors' readout below it when they are set.
TEST_F(ChartWindowTest, ExportsThePictureAsPngOrSvgByItsNameInAnyCase) {
    Add(100);
    ASSERT_NO_FATAL_FAILURE(Show());
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    ASSERT_NO_FATAL_FAILURE(Answer("导出图片", png));
    const QImage picture(png);
    EXPECT_EQ(picture.width(), View().width());
    // As wide as the view but taller, since title and legend are added around the plot and do not
    // cover it.
    EXPECT_GT(picture.height(), View().height());
    for (const char* name : {"chart.svg", "chart.SVG", "chart.Svg"}) {
        const QString svg = dir.filePath(QString::fromLatin1(name));
        ASSERT_NO_FATAL_FAILURE(Answer("导出图片", svg));
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("<svg")) << name << text.left(200).toStdString();
        // The shape in which the painter writes a curve is left open; either element shows that
        // lines were drawn.
        EXPECT_TRUE(text.contains("<path") || text.contains("<polyline"));
        const TimeRange shown = window->plot().drawnRange();
        const QString from =
            QDateTime::fromMSecsSinceEpoch(shown.fromMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString words = SvgWords(text);
        EXPECT_TRUE(words.contains(QString(from).remove(QLatin1Char(' ')))) << from.toStdString();
        EXPECT_TRUE(words.contains(QStringLiteral("电压(V)"))) << words.toStdString();
        EXPECT_TRUE(words.contains(QStringLiteral("电流(A)")));
        EXPECT_FALSE(words.contains(QStringLiteral("Δt"))) << "no cursors, no readout";
    }
    // A name ending in .SVG already says its format, so no .png may be added to it.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chart.SVG.png"))));
}

TEST_F(ChartWindowTest, APictureWithCursorsCarriesTheirReadout) {
    Add(100);
    ASSERT_NO_FATAL_FAILURE(Show());
    // The one-minute window spreads the readings out, so 70 and 90 land on pixels well apart.
    Button("1分钟").click();
    Click(PointAt(Reading(70).timeMs));
    Click(PointAt(Reading(90).timeMs));
    // One cursor alone has no stretch to measure, so the readout looked for below needs both.
    ASSERT_TRUE(window->cursors().both());
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("cursors.svg"));
    ASSERT_NO_FATAL_FAILURE(Answer("导出图片", svg));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QString words = SvgWords(text);
    EXPECT_TRUE(words.contains(QStringLiteral("Δt"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("电荷")));
    // SvgWords has taken out the space between the cursor's letter and its time.
    EXPECT_TRUE(words.contains(QStringLiteral("A2027-"))) << "cursor A's time";
}

TEST_F(ChartWindowTest, AFailedExportSaysWhyInRedAndLeavesNoFile) {
    Add(10);
    ASSERT_NO_FATAL_FAILURE(Show());
    QTemporaryDir dir;
    // The directory gone is never made, so the file cannot be opened for writing.
    const QString path = dir.filePath(QStringLiteral("gone/readings.csv"));
    ASSERT_NO_FATAL_FAILURE(Answer("导出CSV", path));
    EXPECT_TRUE(window->exportText().startsWith(QStringLiteral("导出失败: ")));
    EXPECT_FALSE(QFile::exists(path));
    // The same label also reports settings that could not be saved.
    const auto* status = window->findChild<QLabel*>(QStringLiteral("导出结果"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(ChartWindowTest, TheHoverReadoutGoesWhenTheWindowIsClosed) {
    Add(30);
    ASSERT_NO_FATAL_FAILURE(Show());
    Mouse(QEvent::MouseMove, PointAt(Reading(20).timeMs), Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(window->hoverText().isEmpty());
    // Closes with the pointer still over the plot and no leave event sent by the test, so the
    // readout has to be cleared by the window itself.
    window->close();
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_TRUE(window->hoverText().isEmpty());
}

// A click places A, a second B; the readout holds both times, the differences and the
// statistics between them; a drag moves a cursor; Esc, then a right click, take them away.
TEST_F(ChartWindowTest, TwoCursorsReadTheStretchBetweenThem) {
    Add(60);
    ASSERT_NO_FATAL_FAILURE(Show());
    Button("1分钟").click();
    // A quarter of a reading off, so the pixel each lands on keeps readings 30 and 50 within.
    Click(PointAt(Reading(30).timeMs - kEveryMs / 4));
    ASSERT_TRUE(window->cursors().any());
    EXPECT_FALSE(window->cursors().both());
    // The click aims a quarter of a reading before 30 and may miss by an eighth, so A lies between
    // 3/8 and 1/8 before it: reading 30 is inside the stretch and 29 is not.
    EXPECT_NEAR(static_cast<double>(*window->cursors().a()), static_cast<double>(Reading(30).timeMs - kEveryMs / 4),
                kEveryMs / 8.0);
    EXPECT_TRUE(window->statisticsText().startsWith(QStringLiteral("A "))) << window->statisticsText().toStdString();
    Click(PointAt(Reading(50).timeMs + kEveryMs / 4));
    ASSERT_TRUE(window->cursors().both());
    const QStringList lines = window->statisticsText().split(QLatin1Char('\n'));
    // Cursor A, cursor B, the differences, the statistics and the charge, a line each.
    ASSERT_EQ(lines.size(), 5) << window->statisticsText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("B ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Δt ")));
    // From reading 30 to 50 the voltage rose by 2.0 V and the current fell by 0.20 A.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Δ电压 +2.0 V"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("Δ电流 -0.20 A"))) << lines[2].toStdString();
    // Both end readings count: reading 30 is 13.0 V and 50 is 15.0 V, with a mean of 14.00 V.
    // Without reading 50 the maximum would be 14.9.
    EXPECT_TRUE(lines[3].contains(QStringLiteral("电压 最小 13.0 最大 15.0 平均 14.00 V"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("电荷 "))) << lines[4].toStdString();
    // The plot numbers its cursors from 0, so 1 is B.
    EXPECT_EQ(window->plot().CursorAt(1), window->cursors().b());

    const std::int64_t b = *window->cursors().b();
    // The press lands on B's own position, which makes the drag take the cursor and not the view.
    Drag(PointAt(b), PointAt(Reading(55).timeMs));
    EXPECT_NEAR(static_cast<double>(*window->cursors().b()), static_cast<double>(Reading(55).timeMs), kEveryMs / 2.0);
    EXPECT_NE(window->plot().drawnRange().toMs, 0);
    EXPECT_TRUE(window->timeView().following()) << "dragging a cursor is not dragging the view";

    // With cursors set, Esc is used up by removing them; it closes the window when there are none,
    // as EscClosesIt shows.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->cursors().any());
    EXPECT_TRUE(window->isVisible()) << "Esc took the cursors away, not the window";
    // Without cursors the statistics go back to the range that is drawn.
    EXPECT_TRUE(window->statisticsText().startsWith(QStringLiteral("所示范围"))) << window->statisticsText().toStdString();
    Click(PointAt(Reading(30).timeMs));
    // The right click is away from the cursor at reading 30: it need not hit one to remove it.
    Click(PointAt(Reading(40).timeMs), Qt::RightButton);
    EXPECT_FALSE(window->cursors().any());
}

// 暂停 freezes the view while readings go on being kept; 跟随 shows them again.
TEST_F(ChartWindowTest, PauseFreezesTheViewAndFollowResumes) {
    Add(40);
    ASSERT_NO_FATAL_FAILURE(Show());
    Button("1分钟").click();
    const TimeRange before = window->plot().drawnRange();
    Button("暂停").click();
    EXPECT_TRUE(Button("暂停").isChecked());
    EXPECT_FALSE(Button("跟随").isChecked());
    Add(100);
    EXPECT_EQ(window->plot().drawnRange(), before);
    // The 40 points from before the pause are still what is drawn, although the history holds 140
    // by now.
    EXPECT_EQ(PointsDrawn(kVoltage), 40u);
    Button("跟随").click();
    EXPECT_FALSE(Button("暂停").isChecked());
    EXPECT_TRUE(ShowsTheNewestIn(60'000));
    // 40 and 100 readings end at number 139, so nothing that came during the pause is lost.
    EXPECT_EQ(Drawn(kVoltage).back().back().x(), static_cast<qreal>(Reading(139).timeMs));
}

// Over a value axis: the wheel zooms it alone, a drag moves it, a double click gives it back.
TEST_F(ChartWindowTest, AValueAxisZoomsMovesAndComesBackByHand) {
    Add(60);
    ASSERT_NO_FATAL_FAILURE(Show());
    CurvePlot& plot = window->plot();
    const ValueRange automatic = plot.RangeOf(kVoltage);
    const TimeRange time = plot.drawnRange();
    const QRectF area = plot.plotArea();
    // 20 units left of the plot is where the voltage axis has its labels. The point goes from the
    // plot to the scene and then to the view's pixels.
    const QPoint onAxis = View().mapFromScene(plot.mapToScene(QPointF(area.left() - 20, area.center().y())));
    // Checks the way back before any event is sent, as a point off the axis would zoom the time
    // instead.
    ASSERT_EQ(plot.AxisAt(plot.mapFromScene(View().mapToScene(onAxis))), std::optional<std::size_t>(kVoltage));
    QWheelEvent wheel(onAxis, View().viewport()->mapToGlobal(onAxis), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View().viewport(), &wheel);
    const ValueRange zoomed = plot.RangeOf(kVoltage);
    // One notch takes the span to 0.8 of what it was.
    EXPECT_NEAR(zoomed.high - zoomed.low, 0.8 * (automatic.high - automatic.low), 1e-6);
    EXPECT_EQ(plot.drawnRange(), time) << "the time axis stays";
    const ValueRange current = plot.RangeOf(kCurrent);
    Add(1);
    // A new reading would otherwise have the axis scaled to the readings again.
    EXPECT_DOUBLE_EQ(plot.RangeOf(kVoltage).low, zoomed.low) << "a range by hand stays as it was set";

    Drag(onAxis, onAxis + QPoint(0, 50));
    const ValueRange moved = plot.RangeOf(kVoltage);
    EXPECT_GT(moved.low, zoomed.low);  // dragged down: higher values come in
    EXPECT_NEAR(moved.high - moved.low, zoomed.high - zoomed.low, 1e-6);
    // Neither the wheel nor the drag over the voltage axis touches the current's range.
    EXPECT_EQ(plot.RangeOf(kCurrent).low, current.low);

    QTest::mouseDClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, onAxis);
    // Scaled to the readings again: 10.0 V to 16.0 V.
    const ValueRange back = plot.RangeOf(kVoltage);
    // Readings 0 to 60, the last from the Add(1) above, run from 10.0 V to 16.0 V.
    EXPECT_LE(back.low, 10.0);
    EXPECT_GE(back.high, 16.0);
    // The range must fit the readings and not merely contain them, so its span is bounded from
    // above as well.
    EXPECT_LT(back.high - back.low, 2 * (automatic.high - automatic.low));
    // The wheel, the drag and the double click were all over the axis, so no cursor may have come
    // of them.
    EXPECT_FALSE(window->cursors().any());
}

// Checked curves, the time window and the window's place come back in the next run.
TEST_F(ChartWindowTest, RemembersItsCurvesTimeWindowAndPlace) {
    ASSERT_NO_FATAL_FAILURE(Show());
    // Clears the voltage that is checked at the start, so that the saved curves differ from the
    // defaults.
    window->findChild<QCheckBox*>(QStringLiteral("电压"))->click();
    window->ShowQuantity(kTemperature2);
    Button("1小时").click();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Nine tenths of the screen fits on it, so the size can come back unchanged; a place too large
    // would be fitted to the screen.
    const QSize place = screen.size() * 9 / 10;
    window->setGeometry(QRect(screen.topLeft() + QPoint(10, 10), place));
    window->close();
    const QString path = config.filePath(QStringLiteral("pelmora/chart.conf"));
    ASSERT_TRUE(QFile::exists(path));
    // Written whole: no temporary file is left beside it.
    EXPECT_EQ(QDir(config.filePath(QStringLiteral("pelmora"))).entryList(QDir::Files),
              QStringList{QStringLiteral("chart.conf")});

    // A second window on the same settings directory stands for the next run.
    ChartWindow again(history, clock);
    EXPECT_FALSE(again.plot().IsShown(kVoltage));
    // The order is that in which the curves were checked: the current from the start, then the
    // temperature.
    EXPECT_EQ(again.plot().ShownInOrder(), (std::vector<std::size_t>{kCurrent, kTemperature2}));
    EXPECT_TRUE(again.timeView().hasWindow());
    EXPECT_EQ(again.timeView().window(), TimeWindow::OneHour);
    EXPECT_EQ(again.size(), place);
}

TEST_F(ChartWindowTest, SettingsThatCannotBeWrittenAreSaidInRedAndTheOldFileStays) {
    ASSERT_NO_FATAL_FAILURE(Show());
    // Writes the settings a first time, so there is an old file to compare with; power is quantity
    // 2, hence curves=0,1,2.
    window->ShowQuantity(kPower);
    const QString path = config.filePath(QStringLiteral("pelmora/chart.conf"));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray written = before.readAll();
    ASSERT_TRUE(written.startsWith("curves=0,1,2\n")) << written.toStdString();
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                          QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    // Both directories lose their write permission, so no new file can be made in either of them.
    ASSERT_TRUE(QFile::setPermissions(config.path(), readOnly));
    ASSERT_TRUE(QFile::setPermissions(config.filePath(QStringLiteral("pelmora")), readOnly));
    {
        // Permission bits do not hold root back, so the click is made while this guard is alive;
        // the block ends it before the file is read back.
        const test::NotRootForFiles asAnotherUser;
        window->findChild<QCheckBox*>(QStringLiteral("功率"))->click();
    }
    // The failure appears where the result of an export is shown, and in the same red.
    EXPECT_TRUE(window->exportText().startsWith(QStringLiteral("设置未保存: "))) << window->exportText().toStdString();
    const auto* status = window->findChild<QLabel*>(QStringLiteral("导出结果"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), written);
    // QTemporaryDir has to delete the tree when the test ends, which needs write permission in the
    // directories again.
    ASSERT_TRUE(QFile::setPermissions(config.filePath(QStringLiteral("pelmora")), readOnly | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(config.path(), readOnly | QFileDevice::WriteOwner));
}

// The readout breaks between its parts where the width ends, and a text of the same shape
// breaks where the one before it did, as a fresh one would.
TEST(ReadoutLines, BreaksBetweenPartsWithinTheWidth) {
    ReadoutLines lines;
    lines.resize(300, 10);
    // Three spaces separate parts on a line, and the line break starts a new line whatever the
    // width.
    const QString parts = QStringLiteral("电压 最小 12.1 最大 12.3   电流 最小 1.00 最大 2.00   功率 最小 10.00 最大 20.00\n电荷 1.000 mAh");
    lines.SetText(parts);
    const QFontMetrics metrics(lines.font());
    const QStringList shown = lines.shownText().split(QLatin1Char('\n'));
    EXPECT_GT(shown.size(), 2);
    for (const QString& line : shown) EXPECT_LE(metrics.horizontalAdvance(line), 300) << line.toStdString();
    // Puts each break back to the three spaces it replaced and then drops the spaces on both
    // sides: no part may be lost, doubled or moved.
    EXPECT_EQ(QString(shown.join(QStringLiteral("   "))).remove(QLatin1Char(' ')),
              QString(parts).replace(QLatin1Char('\n'), QStringLiteral("   ")).remove(QLatin1Char(' ')));
    // The widget started 10 pixels high, so its height must have followed the number of lines.
    EXPECT_EQ(lines.height(), static_cast<int>(shown.size()) * metrics.lineSpacing());
    // Just a digit changes, so the text keeps its shape; a fresh widget that has no earlier breaks
    // to go by is the measure.
    const QString next = QString(parts).replace(QStringLiteral("12.3"), QStringLiteral("12.9"));
    lines.SetText(next);
    ReadoutLines fresh;
    fresh.resize(300, 10);
    fresh.SetText(next);
    EXPECT_EQ(lines.shownText(), fresh.shownText());
    // text() gives back the text as it was set, without the breaks made for the width.
    EXPECT_EQ(lines.text(), next);
}

// What a shown readout puts on the screen, as the window system holds it.
QImage OnScreen(const QWidget& widget) {
    // Rendering the widget into an image would paint all of it anew and hide a line that was not
    // repainted; the screen shows what is really there.
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

// A new text repaints only the lines it changed: on the screen the readout then looks as a
// fresh one showing that text, the line that changed and the one that did not.
TEST(ReadoutLines, ShowsTheLinesThatChangedAsAFreshOneWould) {
    const QString before = QStringLiteral("电压 最小 12.1 最大 12.3\n电流 最小 1.00 最大 2.00\n电荷 1.000 mAh");
    const QString after = QString(before).replace(QStringLiteral("2.00"), QStringLiteral("2.50"));
    ReadoutLines lines;
    ReadoutLines fresh;
    // Both get the same size, so that their pictures can be compared pixel by pixel.
    for (ReadoutLines* shown : {&lines, &fresh}) {
        shown->resize(300, 10);
        shown->SetText(shown == &lines ? before : after);
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    }
    // The two must first be seen to differ. Otherwise the comparison below could be met by two
    // windows that have not painted yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return OnScreen(lines) != OnScreen(fresh); }));
    lines.SetText(after);
    // The repaint comes through the event loop, so the screen is looked at repeatedly until it
    // agrees or the wait runs out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return OnScreen(lines) == OnScreen(fresh); }));
}

TEST_F(ChartWindowTest, EscClosesIt) {
    ASSERT_NO_FATAL_FAILURE(Show());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Readings that make every axis work: the current near zero, the voltage in a narrow band.
void MakeAxesWork(SampleHistory& history, int count) {
    for (int n = 0; n < count; ++n) {
        // Only the first reading starts a stretch, so the curves are unbroken.
        Sample s = Reading(n, n == 0);
        // The values are 16 bits wide. 10000 + 37 × n grows fastest: it reaches 21063 at the 300
        // readings used here and would wrap round from n = 1501 on.
        s.values = {static_cast<std::uint16_t>(24 + n % 3), 31, static_cast<std::uint16_t>(123 + n % 3),
                    static_cast<std::uint16_t>(n % 2), static_cast<std::uint16_t>(10000 + 37 * n), 65535,
                    static_cast<std::uint16_t>(n), 1, static_cast<std::uint16_t>(n / 50)};
        history.Append(s);
    }
}

// Round means 1, 2 or 5 times a power of ten. A step of 0.05 has the exponent -2 and the mantissa
// 5. The step must be above zero for the logarithm.
bool IsRoundStep(double step) {
    // The small addition guards exact powers of ten: a logarithm a hair below -1 for 0.1 would
    // otherwise give the exponent -2 and the mantissa 10.
    const double exponent = std::floor(std::log10(step) + 1e-9);
    const double mantissa = step / std::pow(10.0, exponent);
    return std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6;
}

// Every label shown is whole; a value axis's labels are all different, on one round step,
// with no more than two decimals (the finest quantity's).
void ExpectWholeDistinctLabels(const CurvePlot& plot) {
    int valueAxes = 0;
    for (const auto& [parent, texts] : test::ShownTexts(plot)) {
        for (const QString& text : texts) {
            // Three dots, as one character or as three, are what a label shortened for lack of
            // room ends in.
            EXPECT_FALSE(text.contains(QChar(0x2026)) || text.contains(QStringLiteral("...")))
                << text.toStdString();
        }
        QList<double> values;
        // A group counts as a value axis when it has at least two texts and each is a number with
        // two decimals at most. "12.50" has two characters after the point, "12" none, and a time
        // such as "12:30" is no number.
        bool numbers = texts.size() > 1;
        for (const QString& text : texts) {
            bool ok = false;
            values.append(text.toDouble(&ok));
            numbers = numbers && ok && text.section(QLatin1Char('.'), 1).size() <= 2;
        }
        if (!numbers) continue;  // a title, or the time axis
        ++valueAxes;
        EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size()) << texts.join(' ').toStdString();
        // The scene gives its items in no order by value, so the labels are sorted before their
        // distances are taken.
        std::sort(values.begin(), values.end());
        // Starts at 2 because the distance between the first two labels is the one the rest are
        // measured by.
        for (qsizetype i = 2; i < values.size(); ++i) {
            EXPECT_NEAR(values[i] - values[i - 1], values[1] - values[0], 1e-6) << texts.join(' ').toStdString();
        }
        EXPECT_TRUE(IsRoundStep(values[1] - values[0])) << texts.join(' ').toStdString();
    }
    // If no group were taken for a value axis the loop would check nothing and still pass, so at
    // least two are demanded.
    EXPECT_GE(valueAxes, 2);
}

TEST_F(ChartWindowTest, AllNineCurvesAtTheFirstSizeShowWholeDistinctLabels) {
    MakeAxesWork(history, 300);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Checked before the curves are added, as the size the window opens with when no settings are
    // saved.
    EXPECT_EQ(window->size(), QSize(960, 600));
    for (std::size_t q = 0; q < kQuantities.size(); ++q) window->ShowQuantity(q);
    // Lets the layout that the new curves have asked for take place before the labels are read.
    QApplication::processEvents();
    ExpectWholeDistinctLabels(window->plot());
    // Axes take their room from the plot, which must keep its least width; that is why not all
    // nine get one.
    EXPECT_GE(window->plot().plotArea().width(), CurvePlot::kLeastPlot.width());
    // The voltage and current were checked first: theirs are the axes shown.
    EXPECT_TRUE(window->plot().HasAxis(kVoltage));
    EXPECT_TRUE(window->plot().HasAxis(kCurrent));
    EXPECT_FALSE(window->plot().HasAxis(kPower));
    // No curve is drawn without an axis to read it against.
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        for (const QLineSeries* line : window->plot().PiecesOf(q)) {
            // A checked curve without an axis keeps its pieces but hides them.
            EXPECT_EQ(line->isVisible(), window->plot().HasAxis(q)) << q;
        }
    }
    Mouse(QEvent::MouseMove, PointAt(Reading(100).timeMs), Qt::NoButton, Qt::NoButton);
    // The hover readout still names such a curve and marks it with a star, so its value can be
    // read without an axis.
    EXPECT_TRUE(window->hoverText().contains(QStringLiteral("功率* "))) << window->hoverText().toStdString();
    EXPECT_FALSE(window->hoverText().contains(QStringLiteral("电压*")));
}

// Axes that change sides as curves come and go are attached once each: Qt says so on stderr
// for every axis attached twice.
TEST_F(ChartWindowTest, CurvesComingAndGoingAttachNoAxisTwice) {
    // Static because a message handler is a plain function pointer, and a lambda can become one
    // only without captures. It is set to zero again for a test that is repeated in one process.
    static int attachedTwice = 0;
    attachedTwice = 0;
    // While it is installed this handler receives all of Qt's messages and prints none of them.
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) {
            attachedTwice += message.contains(QStringLiteral("already attached"));
        });
    MakeAxesWork(history, 300);
    ASSERT_NO_FATAL_FAILURE(Show());
    for (int round = 0; round < 3; ++round) {
        for (std::size_t q = 0; q < kQuantities.size(); ++q) window->ShowQuantity(q);
        QApplication::processEvents();
        // Leaves the current alone. The voltage and the power then come back after it, in another
        // order than at the start, which makes axes change sides.
        for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
            if (box->isChecked() && box->text() != NameOf(kCurrent)) box->click();
        }
        QApplication::processEvents();
        window->ShowQuantity(kVoltage);
        window->ShowQuantity(kPower);
        QApplication::processEvents();
    }
    // Put back before the check, so that later tests have their messages printed again.
    qInstallMessageHandler(before);
    EXPECT_EQ(attachedTwice, 0);
}

// A place saved larger than the screen the chart opens on (another screen, another scale) is
// fitted to it: the time axis and the statistics below the plot stay in reach.
TEST_F(ChartWindowTest, ASavedPlaceLargerThanTheScreenIsFittedToIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ChartSettings saved;
    // Starts on the screen but is twice as wide and high, so both the right and the bottom edge
    // lie outside it.
    saved.geometry = QRect(screen.left() + 40, screen.top() + 30, screen.width() * 2, screen.height() * 2);
    // SaveSettings returns its error, so having no value means that the file was written.
    ASSERT_FALSE(SaveSettings(saved, SettingsPath()).has_value());
    // The fixture's window was made before this file existed, so a new one is needed that reads
    // it.
    window = std::make_unique<ChartWindow>(history, clock);
    ASSERT_NO_FATAL_FAILURE(Show());
    // The window manager's frame goes around the place; the place itself is the screen's.
    EXPECT_LE(window->width(), screen.width());
    EXPECT_LE(window->height(), screen.height());
    // The corner is checked with the frame, since a title bar above the screen could not be
    // reached to move the window.
    EXPECT_TRUE(screen.contains(window->frameGeometry().topLeft()));
}

// As many axes as fit: four of them at the first size, each whole.
TEST_F(ChartWindowTest, FourCurvesOfFourUnitsShowFourWholeAxes) {
    MakeAxesWork(history, 300);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Voltage and current are checked from the start, so these two make four curves.
    window->ShowQuantity(kPower);
    window->ShowQuantity(kTemperature2);
    QApplication::processEvents();
    for (std::size_t q : {kVoltage, kCurrent, kPower, kTemperature2}) EXPECT_TRUE(window->plot().HasAxis(q)) << q;
    ExpectWholeDistinctLabels(window->plot());
}

// With two axes on a side, the pointer finds the axis whose labels it is over: the wheel and
// a drag there work on that axis.
TEST_F(ChartWindowTest, EachLabelBelongsToTheAxisThePointerFindsThere) {
    MakeAxesWork(history, 300);
    ASSERT_NO_FATAL_FAILURE(Show());
    window->ShowQuantity(kPower);
    window->ShowQuantity(kTemperature2);
    QApplication::processEvents();
    const CurvePlot& plot = window->plot();
    std::set<std::size_t> found;
    for (const QGraphicsItem* item : plot.scene()->items()) {
        const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
        bool number = false;
        // An item that is no text leaves number false and is passed over with the titles and
        // times.
        const double value = text ? text->toPlainText().toDouble(&number) : 0;
        if (!number || !item->isVisible()) continue;
        // The centre of the label is where the pointer would be, taken into the plot's
        // coordinates, which AxisAt expects.
        const QPointF at = plot.mapFromScene(item->sceneBoundingRect().center());
        if (at.x() >= plot.plotArea().left() && at.x() <= plot.plotArea().right()) continue;  // time
        const std::optional<std::size_t> axis = plot.AxisAt(at);
        ASSERT_TRUE(axis.has_value()) << text->toPlainText().toStdString();
        const ValueRange r = plot.RangeOf(*axis);
        // A label found on the neighbouring axis would as a rule lie outside that axis's range;
        // the small margin allows for rounding in the text.
        EXPECT_TRUE(value >= r.low - 1e-9 && value <= r.high + 1e-9)
            << text->toPlainText().toStdString() << " found on axis " << *axis;
        found.insert(*axis);
    }
    // Four axes, each found by at least one of its labels. The temperature shown is quantity 5,
    // yet its axis answers as 4, so AxisAt does not always give the quantity that was checked.
    EXPECT_EQ(found, (std::set<std::size_t>{kVoltage, kCurrent, kPower, 4}));
}

TEST_F(ChartWindowTest, AtItsLeastSizeTheLabelsAreStillWhole) {
    MakeAxesWork(history, 300);
    ASSERT_NO_FATAL_FAILURE(Show());
    window->ShowQuantity(kTemperature2);
    // Asks for less than the window allows; Qt stops at the minimum size, which must leave the
    // plot its least width and height.
    window->resize(100, 100);
    QApplication::processEvents();
    EXPECT_GT(window->width(), 100);
    EXPECT_GE(window->plot().plotArea().width(), CurvePlot::kLeastPlot.width());
    EXPECT_GE(window->plot().plotArea().height(), CurvePlot::kLeastPlot.height());
    ExpectWholeDistinctLabels(window->plot());
}

}  // namespace
}  // namespace pelmora
