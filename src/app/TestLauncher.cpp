/*
 * Opens the battery test window on demand and keeps the same one for later openings. The window
 * works on the console it is given, and its signals reach the chart launcher, which marks the
 * test's steps on the chart.
 */
#include "app/TestLauncher.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "app/ChartLauncher.h"
#include "app/MainWindow.h"
#include "testwindow/TestWindow.h"

namespace pelmora {
namespace {

// $XDG_DATA_HOME/pelmora/tests, beside the daily log's fallback.
std::string TestDirectory() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/pelmora/tests"))
        .toStdString();
}

}  // namespace

TestLauncher::TestLauncher(MainWindow& window, Console& console, ChartLauncher& charts)
    : window_(window), console_(console), charts_(charts) {}

TestLauncher::~TestLauncher() = default;

void TestLauncher::Open() {
    if (!test_) {
        test_ = std::make_unique<TestWindow>(
            console_, TestDirectory(), QCoreApplication::applicationFilePath().toStdString());
        test_->setWindowIcon(window_.windowIcon());
        // Connected once, when the window is made: connecting at each opening would add every
        // boundary several times. A new test clears the boundaries of the one before.
        connect(test_.get(), &TestWindow::TestBegan, &charts_, &ChartLauncher::ClearStepBoundaries);
        connect(test_.get(), &TestWindow::StepBegan, &charts_, &ChartLauncher::AddStepBoundary);
    }
    test_->setWindowState(test_->windowState() & ~Qt::WindowMinimized);
    test_->show();
    test_->raise();
    test_->activateWindow();
}

void TestLauncher::OpenWith(const QString& programPath) {
    // Must come first, since it makes the window that the next line uses.
    Open();
    test_->OpenProgramFile(programPath);
}

void TestLauncher::CloseTest() {
    if (!test_) return;
    test_->StopTest("the console's close");
    test_->close();
}

}  // namespace pelmora
