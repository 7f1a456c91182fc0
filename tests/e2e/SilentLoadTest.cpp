// A load that falls silent while the console stays connected, and answers again: the window
// shows it within the poll cycles it promises, and the log's records of that time hold no
// readings.
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <csignal>
#include <optional>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "logging/LogRecord.h"
#include "support/WidgetLook.h"
#include "text/GbkText.h"

namespace pelmora::e2e {
namespace {

using test::kBlueText;
using test::kGreyText;
using test::TextColourOf;

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class SilentLoadTest : public ConsoleFixture {
  protected:
    std::uint32_t Indicator() const { return window->外形框1->fillColour(); }
    // The colour all ten values are drawn in; invalid when they differ.
    QColor ValuesColour() const {
        const QColor first = TextColourOf(window->设定值);
        for (QLineEdit* value : {window->编辑框1, window->编辑框2, window->编辑框3, window->编辑框4,
                                 window->编辑框5, window->编辑框6, window->编辑框7, window->编辑框8,
                                 window->编辑框9}) {
            if (TextColourOf(value) != first) return {};
        }
        return first;
    }
    struct Seen {
        double atMs = 0;
        QColor values;  // the colour of the values at that moment
    };
    // The moment the indicator first shows colour.
    std::optional<Seen> WaitForIndicator(std::uint32_t colour, int timeoutMs) {
        Seen seen;
        const bool shown = WaitFor(
            [&] {
                if (Indicator() != colour) return false;
                seen = {NowMs(), ValuesColour()};
                return true;
            },
            timeoutMs);
        return shown ? std::optional(seen) : std::nullopt;
    }
    void ToggleSilence() { ::kill(static_cast<pid_t>(load.processId()), SIGUSR1); }
    // The records of today's log, the header left out.
    QStringList Records() const {
        QFile file(QDir(home.path() + "/log").filePath(DailyLogFileName(QDate::currentDate())));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromStdString(Utf8(file.readAll().toStdString()))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) lines.removeFirst();
        return lines;
    }
};

// The requests the load ignored after it fell silent at silentAt, in order.
std::vector<double> IgnoredRequests(const std::vector<TraceFrame>& trace, double silentAt) {
    std::vector<double> times;
    for (const TraceFrame& f : trace) {
        if (f.received && f.timeMs > silentAt) times.push_back(f.timeMs);
    }
    return times;
}

TEST_F(SilentLoadTest, AmberAndGreyWhileSilentLiveAgainWithTheFirstRepliesAndTheLogLeavesAGap) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndRead({"--input", "on", "--noise", "1"}, "1.00A"));
    window->隔几秒->setText(QStringLiteral("0.3"));
    Click(window->记录数据选择框);
    ASSERT_TRUE(window->记录数据选择框->isChecked());
    ASSERT_TRUE(WaitFor([&] { return !Records().isEmpty(); }, 2000));
    ToggleSilence();

    const auto amber = WaitForIndicator(kColourLoadSilent, 10000);
    ASSERT_TRUE(amber.has_value());
    const std::vector<double> silentNotes = NoteTimes(tracePath, "silent");
    ASSERT_EQ(silentNotes.size(), 1u);
    const std::vector<double> ignored = IgnoredRequests(Trace(), silentNotes[0]);
    ASSERT_GE(ignored.size(), 4u);
    // The fourth ignored poll had its time to be answered; the load stopped at the first.
    EXPECT_GT(amber->atMs, ignored[3]);
    EXPECT_LT(amber->atMs - ignored[0], 3000.0);
    EXPECT_NE(amber->values, kBlueText) << "the values are as old as the silence";
    EXPECT_EQ(window->按钮1->text(), QString("断开"));
    ASSERT_TRUE(WaitFor([&] { return Records().last().endsWith(",, ,,"); }, 2000));
    ToggleSilence();

    const auto green = WaitForIndicator(kColourConnected, 6000);
    ASSERT_TRUE(green.has_value());
    const std::vector<double> answering = NoteTimes(tracePath, "answering");
    ASSERT_EQ(answering.size(), 1u);
    double firstReply = 0;
    for (const TraceFrame& f : Trace()) {
        if (!f.received && f.timeMs > answering[0]) {
            firstReply = f.timeMs;
            break;
        }
    }
    ASSERT_GT(firstReply, 0.0);
    EXPECT_LT(green->atMs - firstReply, 600.0);
    // Each value is live again with its own block's first reply: all of them a poll later.
    EXPECT_NE(green->values, kGreyText);
    ASSERT_TRUE(WaitFor([&] { return ValuesColour() == kBlueText; }, 1300));

    // Records with readings again, then the end of the run.
    ASSERT_TRUE(WaitFor([&] { return Records().size() >= 3 && !Records().back().endsWith(",, ,,"); },
                        5000));
    Click(window->按钮1);

    // Readings, then only times while the readings were stale, then readings again: never a
    // record with readings inside the gap.
    QString pattern;
    for (const QString& record : Records()) {
        const QChar kind = record.endsWith(",, ,,") ? 'E' : 'R';
        if (pattern.isEmpty() || pattern.back() != kind) pattern += kind;
    }
    EXPECT_EQ(pattern, QStringLiteral("RER"));
}

}  // namespace
}  // namespace pelmora::e2e
