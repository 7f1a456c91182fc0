// Makes the README's pictures of the battery test window: a capacity test from the template
// running against the virtual battery (twenty times as fast), and the window when it has
// ended, with its verdict and report.

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string_view>

#include "PictureSteps.h"
#include "app/ConsoleProgram.h"
#include "programs/OffGuard.h"
#include "testwindow/TestWindow.h"

namespace {

using pelmora::pictures::Save;
using pelmora::pictures::WaitFor;

}  // namespace

int main(int argc, char** argv) {
    // The test's off guard is this program started again, as it is the console for a console.
    if (argc > 1 && std::string_view(argv[1]) == pelmora::ctl::kOffGuardMode) {
        return pelmora::ctl::RunOffGuard(argc - 2, argv + 2);
    }
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pelmora-test-pictures LOADSIM-PROGRAM OUTPUT-DIRECTORY\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir home;
    if (!home.isValid() || !out.exists()) {
        std::fprintf(stderr, "pelmora-test-pictures: no temporary or output directory\n");
        return 1;
    }
    const QString configHome = home.path() + "/config";
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());

    pelmora::ConsoleProgram program;
    program.Show();
    QProcess load;
    // The battery, small and twenty times as fast, so that the test ends within minutes.
    if (!pelmora::pictures::StartLoad(load, QString::fromLocal8Bit(argv[1]),
                                      {"--capacity", "0.3", "--speed", "20", "--noise", "0",
                                       "--seed", "1"},
                                      configHome)) {
        std::fprintf(stderr, "pelmora-test-pictures: the virtual battery did not start\n");
        return 1;
    }
    QTest::mouseClick(program.window.按钮1, Qt::LeftButton);
    program.tests.Open();
    pelmora::TestWindow& test = *program.tests.window();
    test.findChild<QDoubleSpinBox*>("额定容量")->setValue(0.3);
    QWidget& capacity = *test.findChild<QWidget*>("容量测试");
    capacity.findChild<QDoubleSpinBox*>("放电电流")->setValue(1);
    capacity.findChild<QDoubleSpinBox*>("截止电压")->setValue(11.5);
    capacity.findChild<QDoubleSpinBox*>("确认读数")->setValue(1);
    test.findChild<QComboBox*>("电池编号")->setEditText(QStringLiteral("A12"));
    test.FillInTemplate();
    // Limits that the battery's capacity meets and its energy does not, to show both.
    test.findChild<QPlainTextEdit*>("程序")->appendPlainText(
        QStringLiteral("\n[pass]\ncapacity_at_least = \"90 %\"\nenergy_at_least = \"4 Wh\"\n"));
    bool saved = WaitFor([&] { return program.console.Connected(); }, 5000) &&
                 QTest::qWaitForWindowExposed(&test, 10000) && test.StartTest();
    const auto drawing = [&] {
        return test.findChild<QLabel*>("读数")->text().contains(QStringLiteral("电流 1.00 A"));
    };
    saved = saved && WaitFor(drawing, 20000);
    // Some way into the discharge, with its progress and time left.
    pelmora::pictures::RunFor(12000);
    saved = saved && Save(test, out, "test-running.png");
    saved = saved && WaitFor([&] { return test.outcome().has_value(); }, 120000) &&
            Save(test, out, "test-ended.png");
    if (!saved) std::fprintf(stderr, "pelmora-test-pictures: the test did not run its course\n");
    program.window.close();
    load.terminate();
    load.waitForFinished(3000);
    return saved ? 0 : 1;
}
