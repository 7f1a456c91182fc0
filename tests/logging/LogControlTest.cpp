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
    QTemporaryDir dir;
    DailyLog log{dir.path(), [] { return kMorning; }};
    LogControl logControl{controls, 时钟1, [this] { return connected; }, [this] { return fresh; },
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
