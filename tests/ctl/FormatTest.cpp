// What a reading looks like in each output format, and the files of the calibration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "records/CalibrationFile.h"
#include "records/CsvText.h"
#include "master/ExitStatus.h"
#include "records/JsonText.h"
#include "records/ReadingFormats.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {
namespace {

using namespace std::chrono;

// 2024-05-06 12:03:21.250 UTC
const system_clock::time_point kMoment =
    system_clock::time_point(seconds(1714997001)) + milliseconds(250);

// The time zone belongs to the whole process, so a test that sets one has to put the old one back
// or later tests would depend on their order.
class InTimeZone : public ::testing::Test {
  protected:
    // The 1 overwrites a value already set. The C library holds on to the zone it has parsed, so
    // tzset is needed for the change to take effect.
    void Use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // An unset TZ is restored as unset and not as an empty string, since the two do not mean the
    // same to the C library.
    void TearDown() override {
        if (saved) {
            setenv("TZ", saved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    // Filled when the fixture is constructed, before a test can call Use. It is a copy because the
    // pointer from getenv may no longer be valid after setenv.
    std::optional<std::string> saved =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

// Raw register values, with the place in the block as register number. In the measurements 121 is
// 12.1 V, 1050 is 10.50 A and 12705 is 127.05 W, which is also their product. In the settings,
// register 1 is the mode, 2 the input and 4 the current set in hundredths.
Reading SampleReading() {
    Reading r;
    r.time = kMoment;
    r.settings = RegisterBlock{0, 1, 1, 125, 1050, 1000, 10, 0, 32768, 1000, 32768, 1000};
    r.measurements = RegisterBlock{0, 1, 1, 31, 27, 121, 1050, 12705, 1, 1234, 15, 42};
    return r;
}

// POSIX zone strings count west as positive, so CEST-2 is two hours ahead of UTC and NST+3:30 is
// behind it: 12:03 becomes 08:33. Written this way the zones need no time zone database.
TEST_F(InTimeZone, TimesCarryTheirUtcOffset) {
    const std::pair<const char*, const char*> cases[] = {
        {"UTC0", "2024-05-06T12:03:21.250+00:00"},
        {"CEST-2", "2024-05-06T14:03:21.250+02:00"},
        {"NST+3:30", "2024-05-06T08:33:21.250-03:30"},
    };
    for (const auto& [zone, text] : cases) {
        Use(zone);
        EXPECT_EQ(TimestampText(kMoment), text) << zone;
    }
    Use("UTC0");
    EXPECT_EQ(TimestampSecondsText(kMoment), "2024-05-06T12:03:21+00:00");
    // 3723 s is 1 * 3600 + 2 * 60 + 3. In the next case 59.999 s stays at 59, as fractions are cut
    // off and not rounded up.
    EXPECT_EQ(ElapsedText(seconds(3723)), "1:02:03");
    EXPECT_EQ(ElapsedText(milliseconds(59999)), "0:00:59");
}

TEST_F(InTimeZone, CsvRowUnderItsHeader) {
    Use("UTC0");
    // The order of these columns is what a reader of the file indexes by; a column put in between
    // would shift all those after it.
    EXPECT_EQ(CsvLine(ReadingCsvHeader()),
              "time,mode,input,set_value,voltage_V,current_A,power_W,resistance_ohm,"
              "temperature1_C,temperature2_C,capacity_mAh,energy_Wh,running_time_min\r\n");
    EXPECT_EQ(CsvLine(ReadingCsvFields(SampleReading())),
              "2024-05-06T12:03:21.250+00:00,cc,on,10.50,12.1,10.50,127.05,1,31,27,1234,15,42\r\n");
}

TEST_F(InTimeZone, JsonKeepsTheDecimals) {
    Use("UTC0");
    // Compared as text, because a JSON parser would read 10.50 and 10.5 as the same number and
    // hide a lost decimal.
    EXPECT_EQ(ReadingJson(SampleReading()),
              "{\"time\":\"2024-05-06T12:03:21.250+00:00\",\"unit\":1,\"mode\":\"cc\",\"input\":\"on\","
              "\"set_value\":10.50,\"voltage_V\":12.1,\"current_A\":10.50,\"power_W\":127.05,"
              "\"resistance_ohm\":1,\"temperature1_C\":31,\"temperature2_C\":27,"
              "\"capacity_mAh\":1234,\"energy_Wh\":15,\"running_time_min\":42}");
}

TEST_F(InTimeZone, WhatWasNotReadIsEmptyNeverGuessed) {
    Use("UTC0");
    Reading noMeasurements = SampleReading();
    noMeasurements.measurements.reset();
    // The nine measurement cells stay, empty, so the row keeps its 13 columns. A missing settings
    // block likewise empties mode, input and set value. An absent value is null in JSON and a dash
    // in the table, never 0, which would pass for a reading.
    EXPECT_EQ(CsvLine(ReadingCsvFields(noMeasurements)),
              "2024-05-06T12:03:21.250+00:00,cc,on,10.50,,,,,,,,,\r\n");
    const std::string json = ReadingJson(noMeasurements);
    EXPECT_NE(json.find("\"voltage_V\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"running_time_min\":null}"), std::string::npos) << json;

    Reading noSettings = SampleReading();
    noSettings.settings.reset();
    EXPECT_EQ(CsvLine(ReadingCsvFields(noSettings)),
              "2024-05-06T12:03:21.250+00:00,,,,12.1,10.50,127.05,1,31,27,1234,15,42\r\n");
    const std::string table = ReadingTable(noSettings);
    EXPECT_NE(table.find("mode           -\n"), std::string::npos) << table;
    EXPECT_NE(table.find("voltage        12.1 V\n"), std::string::npos) << table;
}

TEST_F(InTimeZone, CodesOutsideTheModesShowAsTheyAre) {
    Use("UTC0");
    Reading odd = SampleReading();
    (*odd.settings)[1] = 7;
    (*odd.settings)[2] = 0x0100;  // the high byte is not part of the state
    // Only the low byte of the input register counts, so 0x0100 is off. A state that is neither 0
    // nor 1, such as 5, is shown as its number, and so is the unknown mode 7.
    const auto fields = ReadingCsvFields(odd);
    EXPECT_EQ(fields[1], "7");
    EXPECT_EQ(fields[2], "off");
    EXPECT_EQ(fields[3], "") << "no set value without a known mode";
    (*odd.settings)[2] = 5;
    EXPECT_EQ(ReadingCsvFields(odd)[2], "5");
}

// A comma, a quote, a line feed or a carriage return calls for quotes; a space or an empty field
// does not. Quotes inside a field are doubled.
TEST(CsvText, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvLine({"a", "", "b c"}), "a,,b c\r\n");
    EXPECT_EQ(CsvField("1,5"), "\"1,5\"");
    EXPECT_EQ(CsvField("say \"on\""), "\"say \"\"on\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(CsvField("cr\r"), "\"cr\r\"");
}

TEST(JsonText, EscapesWhatJsonForbids) {
    EXPECT_EQ(JsonString("plain Ω"), "\"plain Ω\"");
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonString("\n\t\x01"), "\"\\n\\t\\u0001\"");
}

TEST(CalibrationFile, RoundTripsWithItsMeanings) {
    const CalibrationRecord saved{3, "2024-05-06T12:03:21+00:00", {32768, 1003, 32700, 998}};
    const std::string text = CalibrationJson(saved);
    // The four raw values belong to registers 8 to 11 in order, so the second, 1003, has to stand
    // beside register 9.
    EXPECT_NE(text.find("\"register\": 9, \"meaning\": \"voltage coefficient\", \"raw\": 1003"),
              std::string::npos)
        << text;
    const CalibrationRecord loaded = ParseCalibrationJson(text, "cal.json");
    EXPECT_EQ(loaded.unit, 3);
    EXPECT_EQ(loaded.time, saved.time);
    EXPECT_EQ(loaded.raw, saved.raw);
}

TEST(CalibrationFile, RefusesWhatItCannotTrust) {
    // The raw value is passed as text so that the cases below can put in what a number type could
    // not hold, such as 1.5 or a quoted "4".
    const auto entry = [](int reg, const std::string& raw) {
        return "{\"register\": " + std::to_string(reg) + ", \"raw\": " + raw + "}";
    };
    const auto file = [&](const std::vector<std::string>& entries) {
        std::string list;
        for (const auto& e : entries) list += (list.empty() ? "" : ",") + e;
        return "{\"registers\": [" + list + "]}";
    };
    const std::string good8 = entry(8, "1"), good9 = entry(9, "2"), good10 = entry(10, "3"),
                      good11 = entry(11, "4");
    // Values are placed by their register number and not by their position in the list. These
    // entries carry no unit, time or meaning, so a file without them is accepted.
    EXPECT_EQ(ParseCalibrationJson(file({good11, good9, good8, good10}), "f").raw,
              (CalibrationValues{1, 2, 3, 4}))
        << "any order";
    // Each file is wrong in one way. A register holds 16 bits, so 65535 is the largest raw value
    // and 65536 is refused along with negative, fractional and quoted ones.
    const std::pair<std::string, const char*> cases[] = {
        {"not json", "bad JSON"},
        {"[1, 2]", "no JSON object"},
        {"{}", "no \"registers\" list"},
        {file({good8, good9, good10}), "register 11 is missing"},
        {file({good8, good9, good10, good11, entry(9, "2")}), "register 9 is listed twice"},
        {file({good8, good9, good10, entry(7, "4")}), "not one of registers 8 to 11"},
        {file({good8, good9, good10, entry(11, "65536")}), "register 11 has no \"raw\""},
        {file({good8, good9, good10, entry(11, "-1")}), "register 11 has no \"raw\""},
        {file({good8, good9, good10, entry(11, "1.5")}), "register 11 has no \"raw\""},
        {file({good8, good9, good10, entry(11, "\"4\"")}), "register 11 has no \"raw\""},
    };
    for (const auto& [text, why] : cases) {
        try {
            ParseCalibrationJson(text, "cal.json");
            ADD_FAILURE() << "accepted " << text;
        } catch (const CtlFailure& failure) {
            // A bad file counts as a usage error, and its message begins with the file's name so
            // that the user knows which one to look at. An exception of another type is not caught
            // here and fails the test.
            EXPECT_EQ(failure.status, ExitStatus::Usage);
            const std::string message = failure.what();
            EXPECT_EQ(message.rfind("cal.json", 0), 0U) << message;
            EXPECT_NE(message.find(why), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace pelmora::ctl
