#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "control/LogControl.h"
#include "control/SystemIo.h"
#include "logging/DailyLog.h"
#include "support/NotRootForFiles.h"

namespace pelmora {
namespace {

const QDateTime kMorning(QDate(2025, 1, 5), QTime(9, 5, 0));
const std::string kHeader = "记录时间,设定电压,设定电流,输出电压,输出电流\r\n";

// The log row and the fields a record reads, as real widgets in a shown window.
class LogRow : public ::testing::Test {
  protected:
    LogRow() {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{box, 隔几秒, 设定值, 编辑框3, 编辑框4}) {
            layout->addWidget(w);
        }
        window.show();
    }

    void clickBox() { QTest::mouseClick(box, Qt::LeftButton); }
    // Clears the field with a keystroke, then types text key by key.
    void retype(const QString& text) {
        隔几秒->selectAll();
        QTest::keyClick(隔几秒, Qt::Key_Backspace);
        QTest::keyClicks(隔几秒, text);
    }
    std::string logText() const {
        QFile file(QDir(dir.path()).filePath(DailyLogFileName(kMorning.date())));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return Utf8(file.readAll().toStdString());
    }

    QWidget window;
    QCheckBox* box = new QCheckBox(QStringLiteral("保存数据记录"), &window);
    QLineEdit* 隔几秒 = new QLineEdit(QStringLiteral("1"), &window);
    QLineEdit* 设定值 = new QLineEdit(QStringLiteral("012.5V"), &window);
    QLineEdit* 编辑框3 = new QLineEdit(QStringLiteral("12.5V"), &window);
    QLineEdit* 编辑框4 = new QLineEdit(QStringLiteral("1.25A"), &window);
    ConsoleControls controls{.设定值 = 设定值,
                             .编辑框3 = 编辑框3,
                             .编辑框4 = 编辑框4,
                             .记录数据选择框 = box,
                             .隔几秒 = 隔几秒};
    UiTimerPort 时钟1;
    bool connected = false;
    bool fresh = true;
    bool freshSetValue = true;
    std::chrono::milliseconds askedAge{0};  // the age limit of the last record
    QTemporaryDir dir;
    DailyLog log{dir.path(), [] { return kMorning; }};
    LogControl logControl{controls, 时钟1, [this] { return connected; },
                          [this](std::chrono::milliseconds maxAge) {
                              askedAge = maxAge;
                              return FreshTexts{fresh && freshSetValue, fresh};
                          },
                          log};
};

class CheckBoxClick : public LogRow, public ::testing::WithParamInterface<bool> {};

TEST_P(CheckBoxClick, StartsTheTimerOnlyWhileConnectedAndUncheckingStopsIt) {
    connected = GetParam();
    clickBox();
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(时钟1.Period(), connected ? 1000 : 0);
    clickBox();
    ASSERT_FALSE(box->isChecked());
    EXPECT_EQ(时钟1.Period(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinkUpOrDown, CheckBoxClick, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Connected" : "Disconnected"; });

// Every intermediate text counts: the keystroke that empties the field stops the timer.
TEST_F(LogRow, EachTextOfTheIntervalFieldSetsThePeriodWhileChecked) {
    clickBox();
    const struct {
        const char* typed;
        std::int32_t period;
    } cases[] = {{"3", 3000}, {"0", 0},         {"abc", 0}, {"0.5", 500},
                 {"5", 5000}, {"2.0004", 2000}, {"-2", 0},  {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        时钟1.SetPeriod(1000);
        隔几秒->selectAll();
        QTest::keyClick(隔几秒, Qt::Key_Backspace);
        EXPECT_EQ(时钟1.Period(), 0);
        QTest::keyClicks(隔几秒, QString::fromUtf8(c.typed));
        EXPECT_EQ(时钟1.Period(), c.period);
    }
}

TEST_F(LogRow, IntervalFieldLeavesThePeriodAloneWhileUnchecked) {
    时钟1.SetPeriod(1000);
    retype(QStringLiteral("3"));
    EXPECT_EQ(时钟1.Period(), 1000);
}

TEST_F(LogRow, TickWritesOnlyWhileTheBoxIsChecked) {
    emit 时钟1.timer().TimerTick();
    EXPECT_EQ(logText(), "");
    box->setChecked(true);
    emit 时钟1.timer().TimerTick();
    设定值->setText(QStringLiteral("1.50A"));
    编辑框4->setText(QStringLiteral("2.00A"));
    emit 时钟1.timer().TimerTick();
    EXPECT_EQ(logText(),
              kHeader + "9时5分0秒,012.5, ,12.5,1.25\r\n" + "9时5分0秒,1.50A, ,12.5,2.00\r\n");
}

// A record of values that are not what the load sent keeps its time and nothing else.
TEST_F(LogRow, ARecordWhileTheReadingsAreNotFreshHoldsOnlyItsTime) {
    box->setChecked(true);
    emit 时钟1.timer().TimerTick();
    fresh = false;
    emit 时钟1.timer().TimerTick();
    fresh = true;
    emit 时钟1.timer().TimerTick();
    const std::string record = "9时5分0秒,012.5, ,12.5,1.25\r\n";
    EXPECT_EQ(logText(), kHeader + record + "9时5分0秒,, ,,\r\n" + record);
}

// A set value older than the record's interval (the load is being stepped away from it) is
// left out; the measurements read since are written.
TEST_F(LogRow, AnOldSetValueIsLeftOutAndFreshMeasurementsKept) {
    box->setChecked(true);
    freshSetValue = false;
    emit 时钟1.timer().TimerTick();
    EXPECT_EQ(logText(), kHeader + "9时5分0秒,, ,12.5,1.25\r\n");
}

// A record takes no value older than its interval, and never asks for one fresher than the
// 1.25 s in which the measurements are read anew.
TEST_F(LogRow, ARecordAsksForValuesNoOlderThanItsInterval) {
    connected = true;
    clickBox();
    for (const auto& [typed, maxAgeMs] :
         {std::pair{"3", 3000}, std::pair{"1", 1250}, std::pair{"0.5", 1250}, std::pair{"1.3", 1300}}) {
        SCOPED_TRACE(typed);
        retype(QString::fromUtf8(typed));
        emit 时钟1.timer().TimerTick();
        EXPECT_EQ(askedAge.count(), maxAgeMs);
    }
}

// Checked without a link nothing runs; a new interval text starts the records regardless,
// and they show no readings, for there is no link to have read them.
TEST_F(LogRow, IntervalTextStartsRecordsWithoutALink) {
    fresh = false;
    clickBox();
    ASSERT_EQ(时钟1.Period(), 0);
    EXPECT_EQ(logText(), "");
    retype(QStringLiteral("0.05"));
    ASSERT_EQ(时钟1.Period(), 50);
    const std::string record = "9时5分0秒,, ,,\r\n";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return logText().size() >= (kHeader + record + record).size(); }, 10000));
    EXPECT_EQ(logText().substr(0, (kHeader + record + record).size()), kHeader + record + record);
}

// A ticked box with a text that is no interval stops the records: red at once, the tooltip
// says why and since when, one line tells each change, and a valid text gives back black and
// the records.
TEST_F(LogRow, AnIntervalThatIsNoNumberOfSecondsTurnsTheBoxRedUntilAValidOne) {
    std::vector<std::string> lines;
    logControl.SetReport([&](const std::string& line) { lines.push_back(line); });
    connected = true;
    clickBox();
    const QColor black = box->palette().color(QPalette::WindowText);
    for (const char* typed : {"abc", "0", ""}) {
        SCOPED_TRACE(typed);
        lines.clear();
        retype(QString::fromUtf8(typed));
        EXPECT_EQ(时钟1.Period(), 0);
        EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_TRUE(box->toolTip().startsWith(
            QStringLiteral("数据记录停止: 间隔 \"%1\" 不是大于 0 的秒数\n自 ").arg(typed)))
            << box->toolTip().toStdString();
        // The keystroke that empties the field began the stop; the ones after it change no state.
        EXPECT_LE(lines.size(), 1u);
        retype(QStringLiteral("1"));
        EXPECT_EQ(时钟1.Period(), 1000);
        EXPECT_EQ(box->palette().color(QPalette::WindowText), black);
        EXPECT_FALSE(box->testAttribute(Qt::WA_SetPalette));
        EXPECT_TRUE(box->toolTip().isEmpty()) << box->toolTip().toStdString();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "pelmora-console: 数据记录停止: 间隔 \"\" 不是大于 0 的秒数");
        EXPECT_EQ(lines.back(), "pelmora-console: 数据记录间隔又有效: 1 秒");
    }
    retype(QStringLiteral("abc"));
    lines.clear();
    clickBox();  // unticked: nothing is being stopped
    EXPECT_EQ(box->palette().color(QPalette::WindowText), black);
    EXPECT_TRUE(box->toolTip().isEmpty());
    EXPECT_EQ(lines, std::vector<std::string>{"pelmora-console: 数据记录已取消"});
}

// Half a second gives two records a second with the same time text: the tooltip says so.
TEST_F(LogRow, AnIntervalBelowASecondIsToldToShareItsTimeText) {
    clickBox();
    retype(QStringLiteral("0.5"));
    EXPECT_EQ(时钟1.Period(), 500);
    EXPECT_EQ(box->toolTip(), QStringLiteral("间隔短于 1 秒: 记录的时间只到整秒, 同一秒内的几条记录时间相同"));
    EXPECT_NE(box->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// Ticks come a few milliseconds either side of their moment; each record carries the moment
// it was due, so a second is never written twice nor skipped, even when the timer's phase lies
// at the turn of a second.
TEST(LogDue, EachRecordCarriesTheMomentItWasDue) {
    QWidget window;
    auto* box = new QCheckBox(&window);
    auto* 隔几秒 = new QLineEdit(QStringLiteral("1"), &window);
    auto* 设定值 = new QLineEdit(QStringLiteral("012.5V"), &window);
    auto* 编辑框3 = new QLineEdit(QStringLiteral("12.5V"), &window);
    auto* 编辑框4 = new QLineEdit(QStringLiteral("1.25A"), &window);
    ConsoleControls controls{
        .设定值 = 设定值, .编辑框3 = 编辑框3, .编辑框4 = 编辑框4, .记录数据选择框 = box, .隔几秒 = 隔几秒};
    const QDateTime start = kMorning.addMSecs(999);
    QDateTime now = start;
    QTemporaryDir dir;
    DailyLog log{dir.path(), [&] { return now; }};
    UiTimerPort 时钟1;
    LogControl logControl{controls, 时钟1, [] { return true; },
                          [](std::chrono::milliseconds) { return FreshTexts{true, true}; }, log};
    box->click();
    ASSERT_EQ(时钟1.Period(), 1000);
    for (const int atMs : {998, 2003, 2999, 4004, 4998}) {
        now = start.addMSecs(atMs);
        emit 时钟1.timer().TimerTick();
    }
    QFile file(QDir(dir.path()).filePath(DailyLogFileName(kMorning.date())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList times;
    for (const QString& line : QString::fromStdString(Utf8(file.readAll().toStdString()))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                   .mid(1)) {
        times << line.section(',', 0, 0);
    }
    EXPECT_EQ(times, (QStringList{"9时5分1秒", "9时5分2秒", "9时5分3秒", "9时5分4秒", "9时5分5秒"}));
}

using test::NotRootForFiles;

class UnwritableLog : public LogRow {
  protected:
    UnwritableLog() { logControl.SetReport([this](const std::string& line) { lines.push_back(line); }); }

    void tick() {
        const NotRootForFiles other;
        emit 时钟1.timer().TimerTick();
    }
    void setMode(mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), mode), 0);
    }
    QColor textColour() const { return box->palette().color(QPalette::WindowText); }

    std::vector<std::string> lines;
};

TEST_F(UnwritableLog, BoxTurnsRedAndCountsLostRecordsUntilTheFirstRecordIsWritten) {
    const QString file = QDir(dir.path()).filePath(DailyLogFileName(kMorning.date()));
    const QColor writing = textColour();
    ASSERT_NO_FATAL_FAILURE(setMode(0555));
    box->setChecked(true);
    for (int lost = 1; lost <= 3; ++lost) {
        SCOPED_TRACE(lost);
        tick();
        EXPECT_EQ(textColour(), QColor(255, 0, 0));
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->toolTip(), QStringLiteral("数据记录无法写入\n文件: %1\n原因: "
                                                 "无法打开或建立记录文件: 没有写入权限\n自 "
                                                 "2025-01-05 09:05:00 起\n已丢失的记录: %2 条")
                                      .arg(file)
                                      .arg(lost));
    }
    EXPECT_EQ(logText(), "");
    ASSERT_NO_FATAL_FAILURE(setMode(0777));
    tick();
    EXPECT_EQ(textColour(), writing);
    EXPECT_FALSE(box->testAttribute(Qt::WA_SetPalette)) << "the window's own colours again";
    EXPECT_EQ(box->toolTip(), QString());
    EXPECT_EQ(logText(), kHeader + "9时5分0秒,012.5, ,12.5,1.25\r\n");
    tick();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "pelmora-console: 数据记录无法写入 " + file.toStdString() +
                             ": 无法打开或建立记录文件: 没有写入权限",
                         "pelmora-console: 数据记录又写入 " + file.toStdString() +
                             "，期间丢失 3 条记录"}));
}

}  // namespace
}  // namespace pelmora
