#include <gtest/gtest.h>

#include <string>

#include "logging/LogInterval.h"
#include "logging/LogRecord.h"
#include "support/CaseName.h"

namespace pelmora {
namespace {

struct IntervalCase {
    std::string utf8Text;
    std::int32_t expectedMs;
};

void PrintTo(const IntervalCase& c, std::ostream* os) {
    *os << '"' << c.utf8Text << '"';
}

class LogInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(LogInterval, TruncatesStopsAndClamps) {
    EXPECT_EQ(LogIntervalMs(Gbk(GetParam().utf8Text)), GetParam().expectedMs);
}

INSTANTIATE_TEST_SUITE_P(SecondsTexts, LogInterval,
                         ::testing::Values(IntervalCase{"1", 1000}, IntervalCase{"0.5", 500},
                                           IntervalCase{"2.0004", 2000}, IntervalCase{"0.0009", 0},
                                           IntervalCase{"3秒", 3000}, IntervalCase{"０．５", 500},
                                           IntervalCase{"0", 0}, IntervalCase{"-3", 0},
                                           IntervalCase{"abc", 0}, IntervalCase{"", 0},
                                           IntervalCase{"2147483.647", 2147483647},
                                           IntervalCase{"2147483.648", 2147483647},
                                           IntervalCase{"99999999999", 2147483647},
                                           IntervalCase{"1e400", 2147483647},
                                           IntervalCase{"-1e400", 0}),
                         [](const auto& info) {
                             return test::CaseName(info.index, info.param.utf8Text);
                         });

TEST(DailyLogFileName, PadsMonthAndDaySoNoTwoDatesShareAName) {
    const struct {
        QDate date;
        const char* name;
    } cases[] = {
        {QDate(2025, 1, 5), "Pelmora20250105.csv"},   {QDate(2025, 12, 25), "Pelmora20251225.csv"},
        {QDate(2025, 1, 11), "Pelmora20250111.csv"},  {QDate(2025, 11, 1), "Pelmora20251101.csv"},
        {QDate(2025, 10, 10), "Pelmora20251010.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(DailyLogFileName(c.date), QString::fromLatin1(c.name));
}

TEST(HeaderLine, IsTheGbkHeaderEndedByCrLf) {
    const GbkText expected =
        "\xBC\xC7\xC2\xBC\xCA\xB1\xBC\xE4,\xC9\xE8\xB6\xA8\xB5\xE7\xD1\xB9,"
        "\xC9\xE8\xB6\xA8\xB5\xE7\xC1\xF7,\xCA\xE4\xB3\xF6\xB5\xE7\xD1\xB9,"
        "\xCA\xE4\xB3\xF6\xB5\xE7\xC1\xF7\r\n";
    EXPECT_EQ(HeaderLine(), expected);
}

struct RecordCase {
    QTime time;
    LogReadings utf8Readings;
    std::string utf8Line;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.time.toString(u"HH:mm:ss"_qs).toStdString() << " " << c.utf8Readings.设定值.data();
}

class RecordLineTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordLineTest, JoinsTimeAndReadingsWithoutTheirFirstUnit) {
    const RecordCase& c = GetParam();
    const LogReadings readings{Gbk(c.utf8Readings.设定值), Gbk(c.utf8Readings.编辑框3),
                               Gbk(c.utf8Readings.编辑框4)};
    EXPECT_EQ(RecordLine(c.time, readings), Gbk(c.utf8Line));
}

INSTANTIATE_TEST_SUITE_P(
    Readings, RecordLineTest,
    ::testing::Values(
        RecordCase{QTime(9, 5, 0), {"12.3V", "12.5V", "12.34A"}, "9时5分0秒,12.3, ,12.5,12.34\r\n"},
        RecordCase{QTime(0, 0, 0), {"000.0V", "00.0V", "0.00A"}, "0时0分0秒,000.0, ,00.0,0.00\r\n"},
        RecordCase{
            QTime(23, 59, 59), {"1.50A", "5.0V", "1.50A"}, "23时59分59秒,1.50A, ,5.0,1.50\r\n"},
        RecordCase{
            QTime(12, 30, 7), {"25.00W", "1V2V", "2A3A"}, "12时30分7秒,25.00W, ,12V,23A\r\n"},
        RecordCase{QTime(8, 0, 10), {"100R", "v", "a"}, "8时0分10秒,100R, ,v,a\r\n"},
        RecordCase{QTime(10, 10, 10), {"1000", "", ""}, "10时10分10秒,1000, ,,\r\n"}),
    [](const auto& info) {
        return test::CaseName(info.index, info.param.time.toString(u"HHmmss"_qs).toStdString());
    });

}  // namespace
}  // namespace pelmora
