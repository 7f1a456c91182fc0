// Quick step clicks against the virtual load: the measurements keep being read between the
// steps, no readout looks live with an old reading, and the log writes one record per second.

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "ConsoleFixture.h"
#include "control/FieldLook.h"
#include "logging/LogRecord.h"
#include "text/GbkText.h"

namespace pelmora::e2e {
namespace {

// The parameter is the number of clicks made in one burst.
class QuickSteps : public ConsoleFixture, public ::testing::WithParamInterface<int> {
  protected:
    // Reads the file anew on each call, so a wait can poll it. A log that can't be opened yet
    // counts as one without records.
    QStringList Records() const {
        QFile file(QDir(home.path() + "/log").filePath(DailyLogFileName(QDate::currentDate())));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromStdString(Utf8(file.readAll().toStdString()))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The first line is the header: a log holding nothing else gives an empty list, so waiting
        // for a non-empty one waits for a real record.
        if (!lines.isEmpty()) lines.removeFirst();
        return lines;
    }
};

// "9时5分7秒" as seconds of the day.
int SecondOfDay(const QString& record) {
    const QString time = record.section(',', 0, 0);
    const QStringList parts = time.split(QRegularExpression(QStringLiteral("[时分秒]")),
                                         Qt::SkipEmptyParts);
    // 9时5分7秒 gives 9 * 3600 + 5 * 60 + 7 = 32707. Two malformed times in a row still fail the
    // test, since -1 is not -1 + 1.
    return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt()
                             : -1;
}

TEST_P(QuickSteps, KeepTheMeasurementsComingAndTheLogOnTheClock) {
    const int clicks = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        ConnectAndRead({"--mode", "cc", "--set", "4=1000", "--input", "on"}, QStringLiteral("10.00A")));
    window->隔几秒->setText(QStringLiteral("1"));
    QTest::mouseClick(window->记录数据选择框, Qt::LeftButton);
    ASSERT_TRUE(window->记录数据选择框->isChecked());
    ASSERT_TRUE(WaitFor([&] { return !Records().isEmpty(); }, 3000));
    // Taken from the trace, so that it is on the same clock as the reply times it is compared with
    // below.
    const double clickedAt = Trace().back().timeMs;
    for (int i = 0; i < clicks; ++i) QTest::mouseClick(window->按钮8, Qt::LeftButton);

    // Sampled as the event loop runs: a readout is never shown amber or grey meanwhile.
    int notLive = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (QLineEdit* readout : {window->编辑框1, window->编辑框3, window->编辑框4}) {
                // Counts once per readout and sample; a readout without the property gives an
                // empty string and counts as not live.
                notLive += readout->property(kFieldLookProperty).toString() !=
                           QLatin1String(FieldLookName(FieldLook::Live));
            }
            return !console->CommandsWaiting();
        },
        55'000));
    EXPECT_EQ(notLive, 0);

    const std::vector<TraceFrame> trace = Trace();
    std::vector<std::vector<std::uint8_t>> expected;
    // Each click adds 10 to the register, which starts at 1000: ten clicks write 1010, 1020 and so
    // on to 1100.
    for (int i = 1; i <= clicks; ++i) expected.push_back(WriteFrame(1, 4, 1000 + 10 * i));
    const auto writes = Writes(trace);
    // Only the last writes are compared, so earlier ones don't matter. The min keeps the start
    // inside the vector when fewer arrived; the comparison then fails on length.
    EXPECT_EQ(std::vector(writes.end() - std::min<std::ptrdiff_t>(clicks, std::ssize(writes)),
                          writes.end()),
              expected);
    double longest = 0;
    std::optional<double> last;
    // From the last reply before the clicks on.
    for (const TraceFrame& reply : ReadReplies(trace, 0x04)) {
        // A gap counts by the reply that ends it: with clicks at 1000 ms, replies at 900 and 2000
        // make a gap of 1100.
        if (last && reply.timeMs > clickedAt) longest = std::max(longest, reply.timeMs - *last);
        last = reply.timeMs;
    }
    // With no reply at all, longest would stay 0 and pass the limit.
    ASSERT_TRUE(last.has_value());
    RecordProperty("longest_measurement_gap_ms", static_cast<int>(longest));
    std::printf("%d quick clicks: longest gap between measurement replies %.0f ms\n", clicks, longest);
    EXPECT_LE(longest, 2400.0);

    const QStringList records = Records();
    // With fewer than two records the loop would compare nothing.
    ASSERT_GE(records.size(), 2);
    for (qsizetype i = 1; i < records.size(); ++i) {
        // A repeated second fails as well as a skipped one.
        EXPECT_EQ(SecondOfDay(records[i]), SecondOfDay(records[i - 1]) + 1)
            << records[i - 1].toStdString() << " then " << records[i].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Clicks, QuickSteps, ::testing::Values(10, 30),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

}  // namespace
}  // namespace pelmora::e2e
