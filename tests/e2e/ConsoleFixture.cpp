#include "ConsoleFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include "text/ValueText.h"

namespace pelmora::e2e {

void ConsoleFixture::SetUp() {
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    tracePath = home.path() + "/trace.log";
    window = std::make_unique<MainWindow>();
    log = std::make_unique<DailyLog>(home.path() + "/log");
    console = std::make_unique<Console>(*window, *log);
    window->show();
}

void ConsoleFixture::TearDown() {
    console.reset();
    window.reset();
    StopLoad();
}

void ConsoleFixture::StartLoad(const QStringList& args) {
    QStringList all{"--com", "3", "--trace", tracePath, "--noise", "0", "--seed", "1"};
    all << args;
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    load.start(QStringLiteral(PELMORA_LOADSIM), all);
    ASSERT_TRUE(load.waitForStarted(5000));
    const QString link = PortsDir() + "/COM3";
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(link).exists(); }, 5000)) << "no COM3 link";
}

void ConsoleFixture::StopLoad() {
    if (load.state() == QProcess::NotRunning) return;
    load.terminate();
    if (!load.waitForFinished(3000)) {
        load.kill();
        load.waitForFinished(3000);
    }
}

void ConsoleFixture::Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ConsoleFixture::Connect() {
    Click(window->按钮1);
    ASSERT_EQ(console->state.linkState, LinkState::Connected);
}

bool ConsoleFixture::WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return true;
}

std::vector<TraceFrame> ConsoleFixture::Trace() const {
    return ReadTrace(tracePath);
}

std::vector<GbkText> ConsoleFixture::FieldsOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<GbkText> fields;
    for (std::uint8_t b : bytes) fields.push_back(ToDecimalText(b));
    return fields;
}

QString ConsoleFixture::PortsDir() const {
    return home.path() + "/config/pelmora/ports";
}

}  // namespace pelmora::e2e
