// A device that drops out and comes back under a new name while the console is connected: the
// console takes it up again by itself, as often as it happens, without leaking a descriptor
// or a thread, and the log shows each gap.
//
// PELMORA_REPLUG_CYCLES (5) and PELMORA_REPLUG_ABSENCE_MS ("600-1000") set how many times the
// adapter drops out and for how long; bench/replug-console runs the long version.
#include <signal.h>
#include <sys/prctl.h>

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "logging/LogRecord.h"
#include "support/WidgetLook.h"

namespace pelmora::e2e {
namespace {

namespace fs = std::filesystem;
using test::kBlueText;
using test::TextColourOf;
using test::ToolTipNow;

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

// The absence of cycle i, spread over the range.
int AbsenceMs(int cycle) {
    const QString range = qEnvironmentVariable("PELMORA_REPLUG_ABSENCE_MS", "600-1000");
    const int low = range.section('-', 0, 0).toInt();
    const int high = std::max(low, range.section('-', 1, 1).toInt());
    return low + (cycle * 7919) % (high - low + 1);
}

int EntriesIn(const char* dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
    return n;
}

// The names of this process's threads, for a failure to show.
std::string ThreadNames() {
    std::string names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += name + ";";
    }
    return names;
}

const QString kEmptyRecord = QStringLiteral(", ,,");

class Reconnect : public ConsoleFixture {
  protected:
    void Replug() { ::kill(static_cast<pid_t>(load.processId()), SIGUSR2); }
    QString Tip() { return ToolTipNow(window->外形框1->widget()); }
    bool Red() const { return window->外形框1->fillColour() == kColourOpenFailed; }
    // Replies decoded since the console last connected, as its indicator tells.
    int Decoded() {
        const auto m = QRegularExpression(QStringLiteral("已解码的应答: (\\d+)")).match(Tip());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Both blocks read on this link and every value drawn live.
    bool ReadAfresh() {
        if (!IsConnected() || Decoded() < 2) return false;
        for (QLineEdit* value : {window->设定值, window->编辑框3, window->编辑框4}) {
            if (TextColourOf(value) != kBlueText) return false;
        }
        return true;
    }
    // The next device the load prints: the one it came back as.
    QString NextDevice() {
        if (!load.canReadLine() && !load.waitForReadyRead(5000)) return {};
        return QString::fromLocal8Bit(load.readLine()).trimmed();
    }
    void StartLogging() {
        window->隔几秒->setText(QStringLiteral("0.5"));
        Click(window->记录数据选择框);
        ASSERT_TRUE(window->记录数据选择框->isChecked());
    }
    // The set value and readout columns of every log record so far.
    QStringList LogColumns() const {
        QFile file(QDir(home.path() + "/log").filePath(DailyLogFileName(QDate::currentDate())));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList records = QString::fromUtf8(Utf8(file.readAll().toStdString()))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!records.isEmpty()) records.removeFirst();  // the header
        QStringList columns;
        for (const QString& r : records) columns << r.section(',', 1);
        return columns;
    }
    // The log has written a record with values since the last one without.
    bool LoggedValues() const {
        const QStringList columns = LogColumns();
        return !columns.isEmpty() && columns.last() != kEmptyRecord;
    }
};


// Runs of records without values, each between two with values.
int GapsIn(const QStringList& columns) {
    int gaps = 0;
    bool seenValues = false;
    bool inGap = false;
    for (const QString& c : columns) {
        if (c == kEmptyRecord) {
            inGap = seenValues;
        } else {
            if (inGap) ++gaps;
            inGap = false;
            seenValues = true;
        }
    }
    return gaps;
}

TEST_F(Reconnect, EveryReturnIsTakenUpWithoutAClickAndLeavesNothingBehind) {
    const int cycles = EnvNumber("PELMORA_REPLUG_CYCLES", 5);
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({}, QStringLiteral("1.00A")));
    ASSERT_NO_FATAL_FAILURE(StartLogging());
    NextDevice();  // the first device and the link
    NextDevice();
    ASSERT_TRUE(WaitFor([&] { return LoggedValues(); }, 3000));
    int fdsAfterFirst = 0;
    int threadsAfterFirst = 0;
    std::string threadsFirst;
    qint64 slowestReturnMs = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        Replug();
        ASSERT_TRUE(WaitFor([&] { return Red(); }, 3000)) << "the loss is seen";
        ASSERT_TRUE(Tip().startsWith(QStringLiteral("设备已断开, 每秒重试一次 (已试 ")))
            << Tip().toStdString();
        QTest::qWait(AbsenceMs(cycle));
        EXPECT_TRUE(Red());
        Replug();
        ASSERT_FALSE(NextDevice().isEmpty()) << "the load came back";
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(WaitFor([&] { return IsConnected(); }, 2000)) << Tip().toStdString();
        slowestReturnMs = std::max(slowestReturnMs, back.elapsed());
        ASSERT_TRUE(WaitFor([&] { return ReadAfresh(); }, 5000)) << Tip().toStdString();
        ASSERT_TRUE(WaitFor([&] { return LoggedValues(); }, 3000)) << "values after the gap";
        // Qt paints with pooled threads that come and go with the work: counted without them.
        // A thread the pool has let go may still be on its way out for a moment.
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_TRUE(WaitFor([] { return ThreadNames().find("(pooled)") == std::string::npos; },
                            3000))
            << ThreadNames();
        const int fds = EntriesIn("/proc/self/fd");
        const int threads = EntriesIn("/proc/self/task");
        if (cycle == 1) {
            fdsAfterFirst = fds;
            threadsAfterFirst = threads;
            threadsFirst = ThreadNames();
        }
        if (cycle == cycles) {
            EXPECT_EQ(fds, fdsAfterFirst) << "descriptors after the last return";
            EXPECT_EQ(threads, threadsAfterFirst)
                << "threads after the last return: " << ThreadNames() << " after the first: "
                << threadsFirst;
        }
    }
    RecordProperty("slowest_return_ms", static_cast<int>(slowestReturnMs));
    std::printf("%d returns, the slowest green after %lld ms\n", cycles,
                static_cast<long long>(slowestReturnMs));
    const QStringList columns = LogColumns();
    EXPECT_EQ(GapsIn(columns), cycles) << columns.join('|').toStdString();
}

// The ports directory links COM3 to a stable name, as a user links a by-id name: the adapter's
// name goes while it is out and comes back leading to another pseudo-terminal. The console
// follows it without a click.
TEST_F(Reconnect, AStableNameThatLeadsElsewhereOnReturnIsFollowed) {
    const QString loadConfig = home.path() + "/loadconfig";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", loadConfig);
    load.setProcessEnvironment(env);
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const QString first = NextDevice();
    ASSERT_TRUE(first.startsWith("/dev/pts/")) << first.toStdString();
    NextDevice();  // its own link, where the console does not look
    const QString stable = home.path() + "/by-id-adapter";
    ASSERT_TRUE(QFile::link(first, stable));
    ASSERT_TRUE(QDir().mkpath(PortsDir()));
    ASSERT_TRUE(QFile::link(stable, PortsDir() + "/COM3"));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitFor([&] { return ReadAfresh(); }, 5000));

    Replug();
    ASSERT_TRUE(WaitFor([&] { return Red(); }, 3000));
    ASSERT_TRUE(QFile::remove(stable));  // the adapter's name goes with it
    ASSERT_TRUE(WaitFor([&] { return Tip().contains(QStringLiteral("已试 2 次")); }, 5000))
        << Tip().toStdString();
    Replug();
    const QString second = NextDevice();
    ASSERT_TRUE(second.startsWith("/dev/pts/")) << second.toStdString();
    ASSERT_NE(second, first);
    ASSERT_TRUE(QFile::link(second, stable));
    EXPECT_TRUE(WaitFor([&] { return IsConnected(); }, 2000)) << Tip().toStdString();
    EXPECT_TRUE(WaitFor([&] { return ReadAfresh(); }, 5000));
    EXPECT_TRUE(Tip().startsWith(QStringLiteral("已联机: "))) << Tip().toStdString();
}

// Another load at COM3 while the first is unplugged (its own calibration): the console only
// reads it, lets it go, says so, and takes the first load up when it is back.
TEST_F(Reconnect, AnotherLoadAtTheLinkIsNeverWrittenTo) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitFor([&] { return ReadAfresh(); }, 5000));
    NextDevice();
    NextDevice();
    Replug();
    ASSERT_TRUE(WaitFor([&] { return Red() && !QFileInfo::exists(PortsDir() + "/COM3"); }, 3000));

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t parent = ::getpid();
    other.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
    });
    const QString otherTrace = home.path() + "/other.log";
    other.start(QStringLiteral(PELMORA_LOADSIM),
                {"--com", "3", "--trace", otherTrace, "--noise", "0", "--set", "9=1001"});
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_TRUE(other.waitForReadyRead(5000));
    const QString otherDevice = QString::fromLocal8Bit(other.readLine()).trimmed();
    ASSERT_TRUE(WaitFor([&] { return Tip().startsWith(QStringLiteral("another device at ")); }, 5000))
        << Tip().toStdString();
    EXPECT_EQ(Tip(), QStringLiteral("another device at %1; waiting for the load").arg(otherDevice));
    // A click meanwhile writes nothing to it.
    Click(window->按钮6);
    ASSERT_TRUE(WaitFor([&] { return Tip().startsWith(QStringLiteral("another device at ")); }, 3000));
    other.terminate();
    ASSERT_TRUE(other.waitForFinished(5000));
    const auto seen = ReadTrace(otherTrace);
    EXPECT_FALSE(seen.empty()) << "it was asked who it is";
    for (const TraceFrame& frame : seen) {
        EXPECT_FALSE(frame.received && frame.bytes.size() > 1 && frame.bytes[1] == 0x06)
            << "a write reached the other load";
    }
    EXPECT_FALSE(IsConnected());

    Replug();
    EXPECT_TRUE(WaitFor([&] { return ReadAfresh(); }, 5000)) << Tip().toStdString();
    EXPECT_TRUE(Tip().startsWith(QStringLiteral("已联机: "))) << Tip().toStdString();
}

// "断开" while the console waits ends the waiting: a load that comes back afterwards is left
// alone until the operator connects.
TEST_F(Reconnect, DisconnectWhileWaitingLeavesTheReturnAlone) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({}, QStringLiteral("1.00A")));
    Replug();
    ASSERT_TRUE(WaitFor([&] { return Red(); }, 3000));
    Click(window->按钮1);
    EXPECT_EQ(window->外形框1->fillColour(), kColourDisconnected);
    Replug();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(PortsDir() + "/COM3"); }, 5000));
    const auto requests = [&] { return Trace().size(); };
    const std::size_t before = requests();
    QTest::qWait(2500);
    EXPECT_EQ(window->外形框1->fillColour(), kColourDisconnected);
    EXPECT_EQ(requests(), before) << "nothing was sent to the load that came back";
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(WaitFor([&] { return ReadAfresh(); }, 5000));
}

}  // namespace
}  // namespace pelmora::e2e
