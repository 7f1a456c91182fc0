// Drives the console against its own virtual load for a while, as an operator would (a load
// step, a short disconnect, a step back), then opens the chart window by a double click on a
// readout and writes a picture of it. Made for the README; run by scripts/chart-picture.

#include <sys/prctl.h>

#include <QApplication>
#include <QChartView>
#include <QMouseEvent>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>

#include "app/ConsoleProgram.h"
#include "chart/ChartWindow.h"

namespace pelmora {
namespace {

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void RunFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool StartLoad(QProcess& load, const QString& portsDir) {
    load.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    load.start(QStringLiteral(PELMORA_LOADSIM),
               {"--com", "3", "--input", "on", "--set", "4=800", "--seed", "7"});
    return load.waitForStarted(5000) &&
           WaitFor([&] { return QFileInfo::exists(portsDir + "/COM3"); }, 5000);
}

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
    using namespace pelmora;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PICTURE.png [SECONDS_PER_STEP]\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    QApplication app(argc, argv);
    const int stepMs = (argc > 2 ? QString(argv[2]).toInt() : 25) * 1000;

    QProcess load;
    if (!StartLoad(load, home.path() + "/config/pelmora/ports")) {
        std::fprintf(stderr, "the virtual load did not start\n");
        return 1;
    }
    ConsoleProgram program;
    program.Show();
    MainWindow& w = program.window;
    QTest::mouseClick(w.按钮1, Qt::LeftButton);
    RunFor(stepMs);
    QTest::mouseClick(w.按钮5, Qt::LeftButton);  // +10 A
    RunFor(stepMs);
    QTest::mouseClick(w.按钮1, Qt::LeftButton);  // off the line for a while
    RunFor(stepMs / 4);
    QTest::mouseClick(w.按钮1, Qt::LeftButton);
    RunFor(stepMs);
    QTest::mouseClick(w.按钮17, Qt::LeftButton);  // -10 A
    RunFor(stepMs);

    QTest::mouseDClick(w.编辑框2, Qt::LeftButton);  // the power stage's temperature
    ChartWindow* chart = program.charts.chart();
    if (chart == nullptr || !QTest::qWaitForWindowExposed(chart, 5000)) {
        std::fprintf(stderr, "the chart window did not open\n");
        return 1;
    }
    chart->findChild<QPushButton*>(QStringLiteral("全部"))->click();
    RunFor(500);
    // The pointer rests over the plot, two thirds of the way along, as when reading a value.
    QWidget* view = chart->findChild<QChartView*>()->viewport();
    const QPoint at(view->width() * 2 / 3, view->height() / 2);
    QMouseEvent hover(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &hover);
    RunFor(300);
    const bool saved = chart->grab().save(QString::fromLocal8Bit(argv[1]));
    w.close();
    load.terminate();
    load.waitForFinished(3000);
    return saved ? 0 : 1;
}
