// set, on, off and the calibration: every write reaches the load and is verified there; a
// value outside the ratings never leaves the program.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

#include "CtlFixture.h"

namespace pelmora::ctl::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty string and no error, so a caller notices it only
// through its own checks on the text.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One command line with what it must cause: the register and raw value on the wire, and the line
// printed after "unit 1: ".
struct WriteCase {
    std::vector<std::string> words;
    std::uint8_t reg;
    std::uint16_t value;
    const char* confirmation;
};

class WriteTest : public CtlFixture {};

TEST_F(WriteTest, EachWriteReachesTheLoadAndIsReadBack) {
    // The order matters for the final read: the mode becomes cv first, the voltage is set to 12.3
    // V, and off comes last. The later power and resistance writes go to other registers and must
    // leave the voltage alone.
    const WriteCase cases[] = {
        {{"set", "mode", "cv"}, 1, 2, "the mode is cv, verified"},
        {{"set", "current", "10.5"}, 4, 1050, "the current set value is 10.50 A, verified"},
        {{"set", "voltage", "12.3"}, 3, 123, "the voltage set value is 12.3 V, verified"},
        {{"set", "power", "100.25"}, 5, 10025, "the power set value is 100.25 W, verified"},
        {{"set", "resistance", "47"}, 6, 47, "the resistance set value is 47 Ω, verified"},
        {{"on"}, 2, 1, "the input is on, verified"},
        {{"off"}, 2, 0, "the input is off, verified"},
    };
    // A fatal failure inside a helper only leaves the helper; this macro makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.confirmation);
        // The request log grows over the whole loop, so each case looks only at what was added
        // after this count.
        const std::size_t before = Requests().size();
        const CtlRun run = Ctl(c.words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "unit 1: " + std::string(c.confirmation) + "\n");
        const auto requests = Requests();
        // This has to be an ASSERT: with fewer requests the two indexes below would run past the
        // end.
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before].bytes, WriteRequest(c.reg, c.value));
        EXPECT_EQ(requests[before + 1].bytes, ReadHoldingRequest(c.reg, 1));
    }
    // The load's own state is read back in one go. The set value shown is the one belonging to the
    // mode, so cv gives 12.3 from raw 123.
    const CtlRun state = Ctl({"read", "--json"});
    EXPECT_NE(state.out.find("\"mode\":\"cv\",\"input\":\"off\",\"set_value\":12.3"),
              std::string::npos)
        << state.out;
}

TEST_F(WriteTest, AValueOutsideTheRatingsSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // The reasons differ: above a rating, too large for 16 bits (65536), negative, too many
    // decimals, not a number, an unknown mode or quantity. The last entry has a valid current, and
    // only its unit 0 is refused.
    const std::vector<std::vector<std::string>> refused{
        {"set", "current", "50.01"}, {"set", "voltage", "60.1"},
        {"set", "power", "655.36"},  {"set", "resistance", "65536"},
        {"set", "current", "-1"},    {"set", "current", "1.005"},
        {"set", "current", "lots"},  {"set", "mode", "cx"},
        {"set", "frequency", "50"},  {"set", "current", "1", "--unit", "0"},
    };
    for (const auto& words : refused) {
        const CtlRun run = Ctl(words);
        EXPECT_EQ(run.status, 2) << words[1] << " " << words[2];
        // A refusal is exactly one line on the error output, with nothing on the normal output.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_TRUE(Requests().empty()) << "a refused value was sent";
}

TEST_F(WriteTest, CalibrationRoundTripsAndWritesOnlyWhatChanged) {
    // The four calibration registers start with values that all differ, so a mix-up between them
    // would show.
    ASSERT_NO_FATAL_FAILURE(
        StartLoad({"--set", "8=32800", "--set", "9=1002", "--set", "10=32700", "--set", "11=997"}));
    const std::string file = Path("cal.json");
    const CtlRun save = Ctl({"cal", "save", file});
    ASSERT_EQ(save.status, 0) << save.err;
    const QJsonObject saved =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(file))).object();
    EXPECT_EQ(saved["unit"].toInt(), 1);
    EXPECT_TRUE(saved["time"].isString());
    // The array follows the register numbers from 8 to 11, so index 1 is register 9 and index 3 is
    // register 11.
    const QJsonArray registers = saved["registers"].toArray();
    ASSERT_EQ(registers.size(), 4);
    EXPECT_EQ(registers[1].toObject()["register"].toInt(), 9);
    EXPECT_EQ(registers[1].toObject()["meaning"].toString(), "voltage coefficient");
    EXPECT_EQ(registers[1].toObject()["raw"].toInt(), 1002);
    EXPECT_EQ(registers[3].toObject()["raw"].toInt(), 997);

    // Loading first reads what the load holds and compares it with the file. Nothing differs here,
    // so that one read is the only request.
    const std::size_t beforeSame = Requests().size();
    const CtlRun same = Ctl({"cal", "load", file});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("wrote 0 registers"), std::string::npos) << same.out;
    EXPECT_EQ(Requests().size(), beforeSame + 1) << "one read, no write";

    // The edit relies on the exact spacing of the saved JSON. If the text isn't found, replace
    // gets npos and throws std::out_of_range, which fails the test. Only register 9 holds 1002, so
    // no other entry can be hit.
    std::string text = ReadAll(file);
    const std::string from = "\"raw\": 1002";
    text.replace(text.find(from), from.size(), "\"raw\": 1010");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // next command opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    const std::size_t beforeDry = Requests().size();
    const CtlRun dry = Ctl({"cal", "load", file, "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("1002    → 1010"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("1 register would change"), std::string::npos) << dry.out;
    EXPECT_EQ(Requests().size(), beforeDry + 1) << "a dry run only reads";

    // The dry run has left 1002 in the load, so the same file still has one difference to write.
    // The requests are the read at beforeLoad, the write of 1010 to register 9, then its
    // read-back.
    const std::size_t beforeLoad = Requests().size();
    const CtlRun loaded = Ctl({"cal", "load", file});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("wrote 1 register, verified"), std::string::npos) << loaded.out;
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), beforeLoad + 3) << "read, the one write, its read-back";
    EXPECT_EQ(requests[beforeLoad + 1].bytes, WriteRequest(9, 1010));

    // A fresh save proves that the load itself now holds 1010.
    ASSERT_EQ(Ctl({"cal", "save", Path("again.json")}).status, 0);
    EXPECT_NE(ReadAll(Path("again.json"))
                  .find("\"register\": 9, \"meaning\": \"voltage "
                        "coefficient\", \"raw\": 1010"),
              std::string::npos);
}

TEST_F(WriteTest, ALoadThatRefusesOrIgnoresWritesSaysHow) {
    // The load answers writes with exception 3. That is a definite answer, so one request is
    // enough and the status is 5.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--reject-writes", "3"}));
    const CtlRun refused = Ctl({"set", "current", "2"});
    EXPECT_EQ(refused.status, 5);
    EXPECT_NE(refused.err.find("unit 1 refused the write of 2.00 A to the current set value "
                               "(register 4) (exception 3, illegal data value: the load refuses "
                               "this value)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Requests().size(), 1U) << "an exception is not retried, nor read back";

    StopLoad();
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--ignore-writes"}));
    // Counted after the restart, so the check holds whether or not the log still has the first
    // load's request.
    const std::size_t before = Requests().size();
    const CtlRun ignored = Ctl({"on"});
    EXPECT_EQ(ignored.status, 6) << "the read-back finds the input as it was";
    EXPECT_NE(ignored.err.find("unit 1 was asked for on in the input (register 2) and holds off "
                               "(its echo was lost, sent 3 times)"),
              std::string::npos)
        << ignored.err;
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), before + 4) << "three writes, one read-back";
    // With no echo the same write is sent three times. Only the read-back then decides: it finds
    // the input still off, which makes the status 6 and not a lost connection.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(requests[before + i].bytes, WriteRequest(2, 1));
    EXPECT_EQ(requests[before + 3].bytes, ReadHoldingRequest(2, 1));
}

TEST_F(WriteTest, ABrokenCalibrationFileSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // Register 8 is there but 9 is not. The file is checked as a whole before the load is
    // contacted, so not even register 8 is written.
    std::ofstream(Path("broken.json")) << "{\"registers\": [{\"register\": 8, \"raw\": 1}]}";
    const CtlRun run = Ctl({"cal", "load", Path("broken.json")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("register 9 is missing"), std::string::npos) << run.err;
    const CtlRun missing = Ctl({"cal", "load", Path("nowhere.json")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nowhere.json"), std::string::npos) << missing.err;
    EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace pelmora::ctl::test
