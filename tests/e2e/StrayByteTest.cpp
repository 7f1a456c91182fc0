// A load whose adapter puts a stray byte on the line ahead of every reply: the console still
// decodes every reply, stays green, and logs full records.
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <csignal>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "logging/LogRecord.h"
#include "support/WidgetLook.h"

namespace pelmora::e2e {
namespace {

using test::ToolTipNow;

// One kind of stray byte. Value and pause stay strings because they go unchanged into the load's
// argument list, and the name becomes the suffix of the test's name.
struct StrayCase {
    const char* name;
    const char* byte;
    const char* pauseMs;
};

void PrintTo(const StrayCase& c, std::ostream* os) {
    *os << c.name;
}

class StrayByteTest : public ConsoleFixture, public ::testing::WithParamInterface<StrayCase> {
  protected:
    // The lines of today's log after its header.
    QStringList Records() const {
        QFile file(QDir(home.path() + "/log").filePath(DailyLogFileName(QDate::currentDate())));
        // A log that can't be opened counts as no records, so a wait that polls this simply tries
        // again.
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
        if (!lines.isEmpty()) lines.removeFirst();
        return lines;
    }
    // Counts the frames the load sent, not those it received, that are exactly 29 bytes long;
    // shorter or longer ones are left out.
    std::size_t WholeReplies() const {
        std::size_t n = 0;
        for (const TraceFrame& f : Trace()) n += !f.received && f.bytes.size() == 29;
        return n;
    }
};

TEST_P(StrayByteTest, EveryReplyIsDecodedTheCircleStaysGreenAndRecordsAreFull) {
    const StrayCase& c = GetParam();
    // A fatal failure inside the helper returns only from the helper, so this wrapper is what ends
    // the test here.
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead(
        {"--mode", "cc", "--set", "4=1000", "--stray-byte", "1", "--stray-value", c.byte, "--stray-pause",
         c.pauseMs},
        QStringLiteral("10.00A")));
    Click(window->记录数据选择框);
    ASSERT_TRUE(window->记录数据选择框->isChecked());
    bool green = true;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Once false this stays false, so a lapse seen at one poll of the wait fails the check
            // below even if the link recovers.
            green = green && IsConnected();
            return Records().size() >= 4 && Requests(Trace()).size() >= 8;
        },
        10000));
    EXPECT_TRUE(green);

    // Silent, the load leaves every reply it sent judged by the time two polls have gone.
    ::kill(static_cast<pid_t>(load.processId()), SIGUSR1);
    ASSERT_TRUE(WaitFor([&] { return NoteTimes(tracePath, "silent").size() == 1; }, 2000));
    const double silentAt = NoteTimes(tracePath, "silent")[0];
    // The second unanswered request is the cue to compare: a count taken while the last reply was
    // still being judged could leave the tooltip one behind the trace.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::size_t ignored = 0;
            for (const TraceFrame& f : Requests(Trace())) ignored += f.timeMs > silentAt;
            return ignored == 2;
        },
        3000));
    const std::size_t replies = WholeReplies();
    const QString tip = ToolTipNow(window->外形框1->widget());
    EXPECT_TRUE(tip.contains(QStringLiteral("已解码的应答: %1\n").arg(replies))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("丢弃的应答: CRC 错误 0, 站号不符 0, 功能码不符 0, "
                                            "字节不全或多余 0")))
        << tip.toStdString();
    // One stray byte goes ahead of each reply, so this count equals the decoded one: after 12
    // replies both read 12, and the four error counts above stay at 0.
    EXPECT_TRUE(tip.contains(QStringLiteral("应答前丢弃的字节: %1\n").arg(replies)))
        << tip.toStdString();

    const QStringList records = Records();
    ASSERT_GE(records.size(), 4);
    // Records written before the silence was noticed: every column the log fills is there.
    for (const QString& record : records.mid(0, 4)) {
        const QStringList columns = record.split(',');
        // Fatal, because the lines below index up to column 4.
        ASSERT_EQ(columns.size(), 5) << record.toStdString();
        EXPECT_EQ(columns[1], QStringLiteral("10.00A")) << record.toStdString();
        EXPECT_FALSE(columns[3].isEmpty()) << record.toStdString();
        EXPECT_FALSE(columns[4].isEmpty()) << record.toStdString();
    }
}

// The byte 0 is tried with a pause of 5 and with none; 1 and 255 only with the pause.
INSTANTIATE_TEST_SUITE_P(AheadOfEveryReply, StrayByteTest,
                         ::testing::Values(StrayCase{"ZeroThenAPause", "0", "5"},
                                           StrayCase{"ZeroRightBefore", "0", "0"},
                                           StrayCase{"OneThenAPause", "1", "5"},
                                           StrayCase{"AllOnesThenAPause", "255", "5"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora::e2e
