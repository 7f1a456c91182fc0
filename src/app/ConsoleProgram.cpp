/*
 * Wires the program's parts together: readings go from the console to the feed, which prompts the
 * chart, and the main window's closing ends the test, the console and the chart in turn.
 */
#include "app/ConsoleProgram.h"

#include <QApplication>

#include "logging/LogDirectory.h"

namespace pelmora {

ConsoleProgram::ConsoleProgram()
    : log(DailyLogDirectory()), console(window, log, io.端口1, {io.时钟1, io.时钟2, io.retryTimer, io.ageTimer}) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    console.SetReadingsObserver(&feed);
    feed.SetSampleAdded([this] { charts.SampleAdded(); });
    // A test ends off first while the console still holds its link.
    QObject::connect(&window, &MainWindow::windowClosing, &tests, &TestLauncher::CloseTest);
    // Slots run in the order they were connected, so this must stay below the test's connection.
    QObject::connect(&window, &MainWindow::windowClosing, &console, &Console::Shutdown);
    QObject::connect(&charts, &ChartLauncher::testWindowAsked, &tests, &TestLauncher::Open);
    QObject::connect(&window, &MainWindow::windowClosing, &charts, &ChartLauncher::CloseChart);
}

void ConsoleProgram::Show() {
    window.centreOnScreen();
    window.show();
}

}  // namespace pelmora
