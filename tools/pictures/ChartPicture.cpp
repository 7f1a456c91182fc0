/*
 * Drives the running program through a scripted load history, opens its chart, places two cursors
 * and saves the window as a picture. The cursor times are noted while the history is being made
 * and turned into clicks only once the chart is open. RunFor() between the steps gives the program
 * time to act on each one.
 */
#include "ChartPicture.h"

#include <QApplication>
#include <QChartView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "PictureSteps.h"
#include "app/ConsoleProgram.h"
#include "chart/ChartWindow.h"
#include "chart/CurvePlot.h"

namespace pelmora::pictures {
namespace {

constexpr int kStepMs = 25'000;

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Sends the move event straight to the widget, so the real pointer stays where it is.
void RestPointerOver(QWidget* view, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
}

}  // namespace

// Turns the time into an x value of the plot, then into scene and finally viewport coordinates, at
// mid-height of the plot area. The result depends on the range shown, so set that first.
void ClickAt(ChartWindow& chart, std::int64_t timeMs) {
    CurvePlot& plot = chart.plot();
    QWidget* view = chart.findChild<QChartView*>()->viewport();
    const QPoint at = chart.findChild<QChartView*>()->mapFromScene(
        plot.mapToScene(QPointF(plot.XOf(timeMs), plot.plotArea().center().y())));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
}

bool SaveChartPicture(ConsoleProgram& program, const QDir& dir) {
    MainWindow& w = program.window;
    RunFor(kStepMs);
    Click(w.按钮5);  // +10 A
    // The cursors go over the stretch at the higher current.
    const std::int64_t cursorA = program.clock.NowMs() + kStepMs / 5;
    RunFor(kStepMs);
    const std::int64_t cursorB = program.clock.NowMs() - kStepMs / 10;
    Click(w.按钮1);  // off the line for a while
    RunFor(kStepMs / 4);
    Click(w.按钮1);
    RunFor(kStepMs);
    Click(w.按钮17);  // -10 A
    RunFor(kStepMs);

    QTest::mouseDClick(w.编辑框2, Qt::LeftButton);  // the power stage's temperature
    ChartWindow* chart = program.charts.chart();
    // The double-click should have created the chart; it then gets up to 5 s to appear on screen.
    if (chart == nullptr || !QTest::qWaitForWindowExposed(chart, 5000)) {
        std::fprintf(stderr, "pelmora-pictures: the chart window did not open\n");
        return false;
    }
    chart->findChild<QPushButton*>(QStringLiteral("全部"))->click();
    // Lets the new range settle before ClickAt() maps times to positions.
    RunFor(500);
    ClickAt(*chart, cursorA);
    ClickAt(*chart, cursorB);
    QWidget* view = chart->findChild<QChartView*>()->viewport();
    RestPointerOver(view, {view->width() * 4 / 5, view->height() / 2});
    RunFor(300);
    return Save(*chart, dir, QStringLiteral("chart.png"));
}

}  // namespace pelmora::pictures
