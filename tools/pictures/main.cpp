// Makes the README's pictures of the console: the window as it opens, the window connected
// to the virtual load once it shows the load's readings and set value, the chart window after
// a couple of minutes of that, and the window once the load has fallen silent.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>

#include "ChartPicture.h"
#include "PictureSteps.h"
#include "app/ConsoleProgram.h"
#include "control/LinkIndicator.h"

namespace {

using pelmora::pictures::Save;
using pelmora::pictures::WaitFor;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pelmora-pictures LOADSIM-PROGRAM OUTPUT-DIRECTORY\n");
        return 2;
    }
    const QString loadProgram = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir home;
    if (!home.isValid() || !out.exists()) {
        std::fprintf(stderr, "pelmora-pictures: no temporary or output directory\n");
        return 1;
    }
    // The console and the load meet in a ports directory of their own, and no log is kept.
    const QString configHome = home.path() + "/config";
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());

    pelmora::ConsoleProgram program;
    program.Show();
    pelmora::MainWindow& window = program.window;
    if (!QTest::qWaitForWindowExposed(&window, 10000) || !Save(window, out, "window.png")) {
        return 1;
    }

    QProcess load;
    // Drawing current, with readings that repeat from run to run.
    if (!pelmora::pictures::StartLoad(load, loadProgram,
                                      {"--input", "on", "--noise", "0", "--seed", "1"},
                                      configHome)) {
        std::fprintf(stderr, "pelmora-pictures: the virtual load did not start\n");
        return 1;
    }
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    const bool shown = WaitFor(
        [&] { return window.设定值->text() != "000.0V" && window.编辑框3->text() != "00.0V"; },
        10000);
    bool saved = shown && Save(window, out, "console-connected.png") &&
                 pelmora::pictures::SaveChartPicture(program, out);
    if (!shown) std::fprintf(stderr, "pelmora-pictures: the console never showed the load\n");
    if (saved) {
        ::kill(static_cast<pid_t>(load.processId()), SIGUSR1);  // the load falls silent
        const bool silent = WaitFor(
            [&] { return window.外形框1->fillColour() == pelmora::kColourLoadSilent; }, 10000);
        if (!silent) std::fprintf(stderr, "pelmora-pictures: the console never saw the silence\n");
        saved = silent && Save(window, out, "console-silent.png");
    }
    window.close();
    load.terminate();
    load.waitForFinished(3000);
    return saved ? 0 : 1;
}
