/*
 * Builds the window, log, I/O and console on a temporary home directory and runs the virtual load
 * as a child process that the console reaches through a COM link there. SetUp points the
 * configuration and data paths at that directory, and the load later inherits them, so both sides
 * look for the link in one place. A test starts the load first, then connects. Waiting is done by
 * running the Qt event loop, since console and test share one thread.
 */
#include "ConsoleFixture.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <csignal>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "control/LinkIndicator.h"
#include "text/ValueText.h"

namespace pelmora::e2e {

// The environment is set before the window and console are constructed, so that no path is taken
// from the user's own configuration.
void ConsoleFixture::SetUp() {
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    tracePath = home.path() + "/trace.log";
    window = std::make_unique<MainWindow>();
    log = std::make_unique<DailyLog>(home.path() + "/log");
    io = std::make_unique<SystemIo>();
    console = std::make_unique<Console>(
        *window, *log, io->端口1,
        ConsoleTimers{io->时钟1, io->时钟2, io->retryTimer, io->ageTimer});
    window->show();
}

// Objects go before what they refer to: the console holds references to the window and to the
// ports and timers in io. The load stops last, so the console never sees its device vanish during
// teardown.
void ConsoleFixture::TearDown() {
    console.reset();
    io.reset();
    window.reset();
    StopLoad();
}

void ConsoleFixture::StartLoad(const QStringList& args) {
    StartLoadAt(load, 3, QStringList{"--trace", tracePath} + args);
}

// The caller's args follow the defaults, so a test's "--noise 1" comes after "--noise 0".
void ConsoleFixture::StartLoadAt(QProcess& process, int com, const QStringList& args) {
    QStringList all{"--com", QString::number(com), "--noise", "0", "--seed", "1"};
    all << args;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A crashed or timed-out test must not leave the load holding CTest's output pipe open.
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, which is why the parent's pid is taken beforehand.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);  // the test died before the line above
    });
    process.start(QStringLiteral(PELMORA_LOADSIM), all);
    ASSERT_TRUE(process.waitForStarted(5000));
    // A test may give the load a ports directory of its own.
    const QString config =
        process.processEnvironment().value("XDG_CONFIG_HOME", home.path() + "/config");
    const QString link = config + "/pelmora/ports/COM" + QString::number(com);
    // exists() follows symbolic links, so a link whose target is gone still counts as absent.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(link).exists(); }, 5000)) << "no COM link";
}

// Returns at once when no load runs, so TearDown may call it after a test that started none or
// stopped its own.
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
    // A command goes out at its slot and is judged at the end of its second wait.
    Console* behind = TheConsole();
    // With no command waiting, this returns without running the event loop at all.
    EXPECT_TRUE(WaitFor([&] { return !behind->CommandsWaiting(); }, 5000));
}

// The same button also disconnects, so call this only while disconnected.
void ConsoleFixture::Connect() {
    Click(window->按钮1);
    ASSERT_TRUE(IsConnected());
}

void ConsoleFixture::ConnectAndRead(const QStringList& loadArgs, const QString& shown) {
    ASSERT_NO_FATAL_FAILURE(StartLoad(loadArgs));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitFor([&] { return window->设定值->text() == shown; }, 5000))
        << window->设定值->text().toStdString();
}

bool ConsoleFixture::IsConnected() const {
    return window->外形框1->fillColour() == kColourConnected;
}

// The condition is tested before the deadline, so it gets a last look after the final events. One
// that is always false makes this a timed pause with events running.
bool ConsoleFixture::WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Without the sleep an idle wait would spin and spoil tests that measure CPU time.
        QTest::qSleep(5);
    }
    return true;
}

std::vector<TraceFrame> ConsoleFixture::Trace() const {
    return ReadTrace(tracePath);
}

// No byte is skipped, so a field's index equals its byte's offset in the reply.
std::vector<GbkText> ConsoleFixture::FieldsOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<GbkText> fields;
    for (std::uint8_t b : bytes) fields.push_back(ToDecimalText(b));
    return fields;
}

QString ConsoleFixture::PortsDir() const {
    return home.path() + "/config/pelmora/ports";
}

}  // namespace pelmora::e2e
