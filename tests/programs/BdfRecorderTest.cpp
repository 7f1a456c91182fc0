// The BDF files without a load: rows by the log rule with their Step Index, the metadata
// beside them, and the bytes of a table the same written at once or row by row.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <ctime>
#include <fstream>
#include <sstream>

#include "master/ExitStatus.h"
#include "programs/BdfRecorder.h"

namespace pelmora::ctl {
namespace {

std::string Text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

RunPlace At(double seconds, int stepCount, double ampHours) {
    return {seconds, std::chrono::system_clock::time_point(std::chrono::seconds(1800000000)) +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000)),
            1, stepCount, 1, ampHours, ampHours * 12};
}

Measured Reading(double volts) {
    Measured m;
    m.volts = volts;
    m.amps = 2;
    return m;
}

StepRecord Step(int count, double start, double end) {
    StepRecord s;
    s.count = count;
    s.index = count;
    s.cycle = 1;
    s.what = "cc 2.00 A";
    s.start.seconds = start;
    s.end.seconds = end;
    s.end_key = "time";
    return s;
}

// Every 4 s or by 0.2 V (at second 8 both): a row at a step's start and end whatever the
// rule, the Step Index counting the rows written, the end row after the off with the totals.
TEST(BdfRecorder, RowsByTheLogRuleAndTheMetadataBeside) {
    QTemporaryDir dir;
    const std::string csv = dir.filePath("cell.bdf.csv").toStdString();
    BdfMetadata facts;
    facts.command = "run";
    facts.programText = "[guards]\ncutoff = 10\n";
    BdfRecorder bdf(csv, facts, LogRule{.seconds = 4, .volts = 0.2, .ampHours = std::nullopt});
    bdf.Begin({"/dev/ttyUSB0", 1, {10, 1000, 20, 1000}});
    // Step 1: 12.0 V for six seconds, then falling 0.1 V a second.
    for (int t = 0; t <= 9; ++t) {
        bdf.Sample(At(t, 1, t * 0.001), Reading(t <= 6 ? 12.0 : 12.0 - 0.1 * (t - 6)),
                   std::nullopt);
        if (t == 5) bdf.Event(At(t, 1, 0.005), "link lost");
    }
    bdf.Sample(At(10, 1, 0.010), std::nullopt, std::nullopt);  // no reading: no row
    bdf.StepEnded(Step(1, 0, 11));
    bdf.Sample(At(11.5, 2, 0.0115), Reading(11.5), std::nullopt);
    bdf.Sample(At(12, 2, 0.012), Reading(11.5), std::nullopt);
    Measured after = Reading(11.9);
    after.amps = 0;
    bdf.Finish(12.3, after, 0.0125, 0.15);
    bdf.Ended(0, "the program is done");
    ASSERT_FALSE(bdf.Failure()) << *bdf.Failure();

    std::vector<std::string> times;  // Test Time, Step Count and Step Index of each row
    std::istringstream rows(Text(csv));
    std::string line;
    std::getline(rows, line);
    while (std::getline(rows, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        times.push_back(f[0] + " " + f[5] + " " + f[6]);
    }
    const std::vector<std::string> expected{
        "0.000 1 1", "4.000 1 2", "8.000 1 3",   // the time
        "9.000 1 4",                             // the step's last, though not due
        "11.500 2 1", "12.000 2 2",              // the new step's first, and its last
        "12.300 2 3"};                           // the end, after the off
    EXPECT_EQ(times, expected);

    QFile json(dir.filePath("cell.bdf.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject meta = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(meta["program"].toObject()["text"].toString(), "[guards]\ncutoff = 10\n");
    EXPECT_EQ(meta["program"].toObject()["sha256"].toString().size(), 64);
    EXPECT_EQ(meta["load"].toObject()["calibration"].toArray()[1].toObject()["raw"].toInt(), 1000);
    EXPECT_EQ(meta["events"].toArray()[0].toObject()["text"].toString(), "link lost");
    EXPECT_EQ(meta["steps"].toArray().size(), 1);
    EXPECT_EQ(meta["exit_status"].toInt(-1), 0);
}

// The archive re-exports a table from its rows: the same bytes as the run wrote.
TEST(BdfRecorder, ATableWrittenRowByRowIsTheTableOfItsRows) {
    QTemporaryDir dir;
    const std::string csv = dir.filePath("t.bdf.csv").toStdString();
    BdfRecorder bdf(csv, {});
    bdf.Begin({});
    std::vector<BdfRow> rows;
    for (int t = 0; t < 3; ++t) {
        bdf.Sample(At(t, 1, t * 0.002), Reading(12.3 - 0.1 * t), t == 2 ? 0.045 : std::optional<double>());
        BdfRow row;
        row.testSeconds = t;
        row.time = At(t, 1, 0).time;
        row.volts = 12.3 - 0.1 * t;
        row.dischargeAmps = 2;
        row.stepIndex = t + 1;
        row.dischargedAmpHours = t * 0.002;
        row.dischargedWattHours = t * 0.024;
        if (t == 2) row.ohms = 0.045;
        rows.push_back(row);
    }
    EXPECT_EQ(Text(csv), BdfCsvBytes(rows));
}

// The BDF's own name: Institution__Cell__YYYYMMDD_NNN, the first number of the day not taken,
// and no name that would leave the directory or break the pattern.
TEST(BdfRecorder, TheDefaultNameIsTheFirstFreeNumberOfTheDay) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    std::tm noon{};
    noon.tm_year = 2027 - 1900;
    noon.tm_mon = 0;
    noon.tm_mday = 5;
    noon.tm_hour = 12;
    const auto day = std::chrono::system_clock::from_time_t(std::mktime(&noon));
    EXPECT_EQ(BdfDefaultCsvName(d, "Lab", "C7", day), d + "/Lab__C7__20270105_001.bdf.csv");
    std::ofstream(d + "/Lab__C7__20270105_001.bdf.csv") << "taken\n";
    EXPECT_EQ(BdfDefaultCsvName(d, "Lab", "C7", day), d + "/Lab__C7__20270105_002.bdf.csv");
    EXPECT_EQ(BdfMetadataPath(d + "/Lab__C7__20270105_002.bdf.csv"),
              d + "/Lab__C7__20270105_002.bdf.json");
    for (const char* bad : {"../up", "a__b", ".hidden", ""}) {
        EXPECT_THROW((void)BdfDefaultCsvName(d, bad, "C7", day), CtlFailure) << bad;
    }
}

}  // namespace
}  // namespace pelmora::ctl
