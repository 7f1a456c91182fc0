// The history as CSV: the header, and each sample's local time with its offset and numbers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <algorithm>
#include <ctime>
#include <vector>

#include "HistoryFixtures.h"
#include "history/SampleCsv.h"

namespace pelmora {
namespace {

// The time zone is the process's: each case sets its own and puts the old one back.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        ::tzset();
    }

  private:
    QByteArray old_;
    bool had_;
};

Sample Known() {
    Sample s;
    s.timeMs = QDateTime(QDate(2027, 1, 15), QTime(8, 30, 0, 250), Qt::UTC).toMSecsSinceEpoch();
    // 编辑框1 to 编辑框9: °C, °C, 0.1 V, 0.01 A, 0.01 W, Ω, mAh, Wh, min
    s.values = {31, 35, 125, 1234, 15425, 1, 3855, 46, 12};
    return s;
}

TEST(SampleCsv, HeaderNamesEachQuantityWithItsUnit) {
    EXPECT_EQ(CsvHeader(),
              QByteArray("时间,电压 (V),电流 (A),功率 (W),电阻 (Ω),温度1 (°C),温度2 (°C),"
                         "容量 (mAh),能量 (Wh),运行时间 (min)\n"));
}

struct ZoneCase {
    const char* name;
    const char* zone;
    const char* time;
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
    *os << c.name;
}

class SampleCsvLine : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(SampleCsvLine, IsLocalTimeWithItsOffsetThenTheNumbersAsTheReadoutsShowThem) {
    const ZoneScope zone(GetParam().zone);
    EXPECT_EQ(CsvLine(Known()),
              QByteArray(GetParam().time) + ",12.5,12.34,154.25,1,31,35,3855,46,12\n");
}

INSTANTIATE_TEST_SUITE_P(
    Zones, SampleCsvLine,
    ::testing::Values(ZoneCase{"utc", "UTC", "2027-01-15T08:30:00.250+00:00"},
                      ZoneCase{"half_hour_east", "Asia/Kolkata", "2027-01-15T14:00:00.250+05:30"},
                      ZoneCase{"half_hour_west", "America/St_Johns", "2027-01-15T05:00:00.250-03:30"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleCsv, WritesTheHeaderThenEverySampleOldestFirst) {
    const ZoneScope zone("UTC");
    SampleHistory history;
    for (std::int64_t n = 0; n < 3; ++n) history.Append(test::Reading(n));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteCsv(history, out));
    const QList<QByteArray> lines = out.data().split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three samples, and nothing after the last line feed
    EXPECT_EQ(lines[0] + '\n', CsvHeader());
    for (int n = 0; n < 3; ++n) EXPECT_EQ(lines[n + 1] + '\n', CsvLine(test::Reading(n)));
    EXPECT_TRUE(lines[4].isEmpty());
}

// A day's readings later the oldest are thinned: each stretch is a line of its own with its
// first and last time and its extremes, never a made-up reading.
TEST(SampleCsv, WritesThinnedStretchesAsStretchesWithTheirExtremes) {
    const ZoneScope zone("UTC");
    SampleHistory history({.fullResolution = 6, .thinRun = 3, .thinnedCapacity = 100});
    std::vector<Sample> sent;
    for (std::int64_t n = 0; n < 15; ++n) {
        Sample s = test::Reading(n);
        s.values[test::kAmps] = static_cast<std::uint16_t>(n % 2 == 0 ? 100 + n : 900 - n);
        history.Append(s);
        sent.push_back(s);
    }
    ASSERT_EQ(history.thinnedCount(), 6u);  // three stretches of three readings
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteCsv(history, out));
    const QList<QByteArray> lines = out.data().split('\n');
    ASSERT_EQ(lines.size(), 1 + 3 + 6 + 1);
    const QList<QByteArray> header = lines[0].split(',');
    ASSERT_EQ(header.size(), 1 + 9 + 1 + 18);
    EXPECT_EQ(header[10], QByteArray("结束时间"));
    EXPECT_EQ(header[13], QByteArray("电流最小 (A)"));
    EXPECT_EQ(header[14], QByteArray("电流最大 (A)"));
    for (int k = 0; k < 3; ++k) {
        const QList<QByteArray> row = lines[1 + k].split(',');
        ASSERT_EQ(row.size(), header.size()) << lines[1 + k].toStdString();
        const auto run = sent.begin() + 3 * k;
        EXPECT_EQ(row[0] + '\n', CsvLine(run[0]).split(',').front() + '\n');
        EXPECT_EQ(row[10], CsvLine(run[2]).split(',').front());
        for (int column = 1; column <= 9; ++column) EXPECT_TRUE(row[column].isEmpty());
        const auto [low, high] = std::minmax_element(run, run + 3, [](const Sample& a, const Sample& b) {
            return a.values[test::kAmps] < b.values[test::kAmps];
        });
        EXPECT_EQ(row[13], CsvLine(*low).split(',')[2]);
        EXPECT_EQ(row[14], CsvLine(*high).split(',')[2]);
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(lines[4 + k] + '\n', CsvLine(sent[9 + static_cast<std::size_t>(k)], true));
        EXPECT_EQ(lines[4 + k].split(',').size(), header.size());
    }
}

TEST(SampleCsv, AFailedWriteIsReported) {
    SampleHistory history;
    history.Append(test::Reading(0));
    QBuffer notOpen;
    EXPECT_FALSE(WriteCsv(history, notOpen));
}

}  // namespace
}  // namespace pelmora
