// read and watch against the virtual load: the registers it was started with, in their
// units and decimals, in every format; rows that go on through a faulty line.
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>

#include "CtlFixture.h"

namespace pelmora::ctl::test {
namespace {

// Text that is not a JSON object gives an empty one, whose values read as 0 or "", so a broken
// line fails the checks on its values.
QJsonObject JsonObjectOf(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// A load started in a known state and the JSON it must lead to. The values are kept as text
// because their decimals are part of what is tested.
struct StartCase {
    const char* name;
    std::vector<std::string> loadArgs;
    std::vector<std::pair<const char*, const char*>> expected;  // key, JSON text of the value
};

class ReadTest : public CtlFixture {};

TEST_F(ReadTest, JsonHasTheRegistersTheLoadStartedWith) {
    // The load is given raw register values. 1234 in register 4 is 12.34 A and 1001 in register 5
    // is 10.01 W, with two decimals; 125 in register 3 is 12.5 V, with one; 47 in register 6 is
    // whole ohms. In the last case 10 A pull the voltage from 12.7 to 12.2 V, which makes 122.00
    // W, and 1.22 Ω shown as 1.
    const StartCase cases[] = {
        {"cc",
         {"--mode", "cc", "--set", "4=1234"},
         {{"mode", "\"cc\""},
          {"input", "\"off\""},
          {"set_value", "12.34"},
          {"voltage_V", "12.7"},
          {"current_A", "0.00"},
          {"power_W", "0.00"},
          {"temperature1_C", "25"}}},
        {"cv", {"--mode", "cv", "--set", "3=125"}, {{"mode", "\"cv\""}, {"set_value", "12.5"}}},
        {"cw", {"--mode", "cw", "--set", "5=1001"}, {{"mode", "\"cw\""}, {"set_value", "10.01"}}},
        {"cr", {"--mode", "cr", "--set", "6=47"}, {{"mode", "\"cr\""}, {"set_value", "47"}}},
        {"drawing",
         {"--input", "on", "--set", "4=1000"},
         {{"input", "\"on\""},
          {"set_value", "10.00"},
          {"voltage_V", "12.2"},
          {"current_A", "10.00"},
          {"power_W", "122.00"},
          {"resistance_ohm", "1"},
          {"capacity_mAh", "0"},
          {"energy_Wh", "0"},
          {"running_time_min", "0"}}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test, so the load of the case before has to go before the next one
        // starts.
        StopLoad();
        ASSERT_NO_FATAL_FAILURE(StartLoad(c.loadArgs));
        const auto before = QDateTime::currentDateTime();
        const CtlRun run = Ctl({"read", "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(Lines(run.out).size(), 1U) << run.out;
        for (const auto& [key, value] : c.expected) {
            // Searched in the text, since a JSON parser makes 0.00 and 0 the same number and would
            // hide a wrong count of decimals.
            EXPECT_NE(run.out.find("\"" + std::string(key) + "\":" + value), std::string::npos)
                << key << " in " << run.out;
        }
        const QJsonObject reading = JsonObjectOf(run.out);
        // The 13 values of a CSV row and the unit.
        EXPECT_EQ(reading.size(), 14);
        EXPECT_EQ(reading["unit"].toInt(), 1) << "a JSON reading names its unit";
        const auto time = QDateTime::fromString(reading["time"].toString(), Qt::ISODateWithMs);
        ASSERT_TRUE(time.isValid()) << run.out;
        EXPECT_LE(std::abs(before.msecsTo(time)), 5000) << "the reading's own time";
    }
}

TEST_F(ReadTest, CsvIsReadByAStandardReader) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--set", "4=250"}));
    const CtlRun run = Ctl({"read", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Binary mode keeps the line ends as the program wrote them, so the reader is tested on the
    // real bytes.
    std::ofstream(Path("read.csv"), std::ios::binary) << run.out;
    const auto rows = StandardCsvRows(Path("read.csv"));
    ASSERT_EQ(rows.size(), 2U) << run.out;
    ASSERT_EQ(rows[0].size(), 13U);
    ASSERT_EQ(rows[1].size(), 13U);
    EXPECT_EQ(rows[0][0], "time");
    EXPECT_EQ(rows[0][4], "voltage_V");
    EXPECT_EQ(rows[1][1], "cc");
    // 250 in register 4, in hundredths of an ampere.
    EXPECT_EQ(rows[1][3], "2.50");
    EXPECT_EQ(rows[1][4], "12.7");
    EXPECT_NE(run.out.find("\r\n"), std::string::npos) << "RFC 4180 ends lines with CRLF";
}

TEST_F(ReadTest, TableForAPerson) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--mode", "cr", "--set", "6=33"}));
    const CtlRun run = Ctl({"read"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("mode           cr\n"), std::string::npos) << run.out;
    // The labels are padded to a common width, so the spaces are part of what is compared.
    EXPECT_NE(run.out.find("set value      33 Ω\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("temperature 2  25 °C\n"), std::string::npos) << run.out;
}

class WatchTest : public CtlFixture {};

TEST_F(WatchTest, CountedRowsOnTheInterval) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const CtlRun csv = Ctl({"watch", "--count", "5", "--interval", "0.2"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 6U) << csv.out;
    EXPECT_EQ(lines[0].rfind("time,mode,input,set_value,", 0), 0U);
    // The time takes the first 29 characters of a row: 10 for the date, the T, 12 for the time
    // with milliseconds and 6 for the offset from UTC.
    const auto first =
        QDateTime::fromString(QString::fromStdString(lines[1].substr(0, 29)), Qt::ISODateWithMs);
    const auto last =
        QDateTime::fromString(QString::fromStdString(lines[5].substr(0, 29)), Qt::ISODateWithMs);
    ASSERT_TRUE(first.isValid() && last.isValid()) << csv.out;
    // The four intervals make 800 ms; the 10 ms below that leave room for the rounding and jitter
    // of the two times.
    EXPECT_GE(first.msecsTo(last), 790) << "four intervals of 0.2 s between five rows";

    const CtlRun json = Ctl({"watch", "--json", "--count", "3", "--interval", "0.2"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto objects = Lines(json.out);
    // Three lines for three readings: JSON has no header line, unlike the CSV above.
    ASSERT_EQ(objects.size(), 3U) << json.out;
    for (const auto& line : objects) EXPECT_EQ(JsonObjectOf(line)["voltage_V"].toDouble(), 12.7);
}

TEST_F(WatchTest, DurationEndsTheRows) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // The end is not included: 1 s at 0.25 s gives four rows, and the one due at 1 s is not taken.
    const CtlRun run = Ctl({"watch", "--duration", "1", "--interval", "0.25"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 5U) << "a header, then rows at 0, 0.25, 0.5 and 0.75 s";
}

// With an interval longer than the duration there is one row, at the start, and the watch still
// lasts its full second. The limits of 1 and 4 s rule out both an end right after that row and a
// wait for the one due at 5 s.
TEST_F(WatchTest, TheDurationIsKeptWhateverTheInterval) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const auto started = std::chrono::steady_clock::now();
    const CtlRun run = Ctl({"watch", "--duration", "1", "--interval", "5"});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 2U) << "a header and the row at 0 s";
    EXPECT_GE(took, std::chrono::milliseconds(1000)) << "ended before its duration";
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << "waited for the next interval";
}

TEST_F(WatchTest, CsvMayBeAskedForByName) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const CtlRun named = Ctl({"watch", "--csv", "--count", "1"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(Lines(named.out).size(), 2U);
    // The header is the same with and without --csv, so CSV is what a watch writes by default.
    EXPECT_EQ(named.out.substr(0, named.out.find('\n')),
              Ctl({"watch", "--count", "1"}).out.substr(0, named.out.find('\n')));
    // Two formats at once are refused as a usage error.
    EXPECT_EQ(Ctl({"watch", "--csv", "--json", "--count", "1"}).status, 2);
}

TEST_F(WatchTest, AWatchThatReadNothingEndsWithStatusFour) {
    // With --drop 1 no reply arrives, so both rows fail.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--drop", "1"}));
    const CtlRun run = Ctl({"watch", "--count", "2", "--interval", "0.2"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find(device() + ": not one reading of unit 1 could be read during the watch"),
              std::string::npos)
        << run.err;
}

// A row is filled by two reads, one for the three settings and one for the nine measured values,
// and either can fail without the other. A failed one must leave its cells empty: neither old
// values nor those of a damaged reply may show up.
TEST_F(WatchTest, AFailedReadLeavesItsRowEmptyAndTheWatchGoesOn) {
    ASSERT_NO_FATAL_FAILURE(
        StartLoad({"--corrupt", "0.3", "--wrong-unit", "0.1", "--set", "4=321"}));
    const CtlRun run = Ctl({"watch", "--count", "20", "--interval", "0.2"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ofstream(Path("watch.csv"), std::ios::binary) << run.out;
    const auto rows = StandardCsvRows(Path("watch.csv"));
    ASSERT_EQ(rows.size(), 21U) << run.out;
    // The only values a filled block may hold, since nothing changes on the load during the watch;
    // 321 in register 4 is 3.21 A.
    const std::vector<std::string> settings{"cc", "off", "3.21"};
    const std::vector<std::string> measured{"12.7", "0.00", "0.00", "0", "25", "25", "0", "0", "0"};
    int emptyBlocks = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> gotSettings(rows[i].begin() + 1, rows[i].begin() + 4);
        const std::vector<std::string> gotMeasured(rows[i].begin() + 4, rows[i].end());
        // A vector made with just a size holds that many empty strings, so this is true when the
        // whole block is empty. A block that is filled in part goes to the comparison and fails.
        if (gotSettings == std::vector<std::string>(3)) {
            ++emptyBlocks;
        } else {
            EXPECT_EQ(gotSettings, settings) << "row " << i;
        }
        if (gotMeasured == std::vector<std::string>(9)) {
            ++emptyBlocks;
        } else {
            EXPECT_EQ(gotMeasured, measured) << "row " << i << ": a broken reply got through";
        }
    }
    // Without this the test would also pass if no fault had left a mark, having shown nothing.
    EXPECT_GT(emptyBlocks, 0) << "the faults never reached a row";
    std::size_t notes = 0;
    // Stepping on by one after a find keeps the search from finding the same note again.
    for (std::size_t at = 0; (at = run.err.find("; left empty", at)) != std::string::npos; ++at) {
        ++notes;
    }
    // One note for one empty block: a row that lost both reads has two.
    EXPECT_EQ(notes, static_cast<std::size_t>(emptyBlocks)) << run.err;
}

TEST_F(WatchTest, StrayBytesAfterEveryReplyCostNoRow) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--stray", "1"}));
    const CtlRun run = Ctl({"watch", "--count", "6", "--interval", "0.2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 7U);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The commas around the values pin them to whole cells, from the mode to the current.
        EXPECT_NE(lines[i].find(",cc,off,1.00,12.7,0.00,"), std::string::npos) << lines[i];
    }
    // The extra bytes are passed over silently; even a warning would fail here.
    EXPECT_EQ(run.err, "");
}

TEST_F(WatchTest, WithoutReconnectingADeviceThatGoesAwayEndsTheWatch) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--vanish", "0.6"}));
    // There is no count or duration, so the loss of the device is what has to end the watch.
    const CtlRun run = Ctl({"watch", "--no-reconnect", "--interval", "0.2"});
    // The same status as a watch that read nothing, although rows were written here.
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("went away"), std::string::npos) << run.err;
    EXPECT_GE(Lines(run.out).size(), 2U) << "rows before the loss stay";
}

}  // namespace
}  // namespace pelmora::ctl::test
