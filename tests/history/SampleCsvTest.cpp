// The history as CSV: the header, and each sample's local time with its offset and numbers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <ctime>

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

TEST(SampleCsv, AFailedWriteIsReported) {
    SampleHistory history;
    history.Append(test::Reading(0));
    QBuffer notOpen;
    EXPECT_FALSE(WriteCsv(history, notOpen));
}

}  // namespace
}  // namespace pelmora
