// Several units on one line, as on an RS-485 bus: each answers for its own load, one reply
// at a time.
#include <gtest/gtest.h>

#include <sstream>

#include "ChildProcess.h"
#include "LineMaster.h"
#include "TraceFile.h"

namespace pelmora::loadsim::test {
namespace {

// Asks for 0x0C = 12 registers from address 0. The reply takes 29 bytes: unit, function and byte
// count, 24 bytes of data and 2 of CRC.
Bytes ReadInputs(std::uint8_t unit) {
    return WithCrc({unit, 0x04, 0x00, 0x00, 0x00, 0x0C});
}

TEST(Units, EachUnitAnswersForItsOwnLoadAndNoOtherAddressAnswers) {
    TempDir home;
    // A --set value reads unit:register=value, so both settings here go to unit 2 and unit 1 keeps
    // its defaults, which the checks below rely on.
    LoadProcess load(home,
                     {"--units", "1,2", "--noise", "0", "--set", "2:4=500", "--set", "2:2=1"});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster master(load.device());

    const Bytes settings1 = master.readBlock(0x03, 1);
    const Bytes settings2 = master.readBlock(0x03, 2);
    ASSERT_FALSE(settings1.empty());
    ASSERT_FALSE(settings2.empty());
    EXPECT_EQ(RegisterOf(settings1, 4), 100);
    EXPECT_EQ(RegisterOf(settings1, 2), 0);
    EXPECT_EQ(RegisterOf(settings2, 4), 500);
    EXPECT_EQ(RegisterOf(settings2, 2), 1);

    const Bytes inputs1 = master.readBlock(0x04, 1);
    const Bytes inputs2 = master.readBlock(0x04, 2);
    ASSERT_FALSE(inputs1.empty());
    ASSERT_FALSE(inputs2.empty());
    EXPECT_EQ(RegisterOf(inputs1, 6), 0);
    EXPECT_EQ(RegisterOf(inputs2, 6), 500) << "unit 2 alone draws 5.00 A";
    EXPECT_LT(RegisterOf(inputs2, 5), RegisterOf(inputs1, 5)) << "its own battery sags";

    // No unit has address 3, so the line must stay silent; a reply from unit 1 or 2 would show
    // here.
    EXPECT_TRUE(master.exchange(ReadInputs(3), 29, milliseconds(300)).empty());

    // Writes 0x012C = 300 to register 4 of unit 1. A single-register write is answered by an echo
    // of the request, so the same 8 bytes must come back.
    const Bytes write = WithCrc({1, 0x06, 0x00, 0x04, 0x01, 0x2C});
    EXPECT_EQ(master.exchange(write, 8), write);
    EXPECT_EQ(RegisterOf(master.readBlock(0x03, 1), 4), 300);
    EXPECT_EQ(RegisterOf(master.readBlock(0x03, 2), 4), 500) << "a write to unit 1 stays there";
}

TEST(Units, RequestsForBothAtOnceAreAnsweredOneAfterTheOther) {
    TempDir home;
    const auto trace = home.path() / "trace.log";
    LoadProcess load(home, {"--units", "1,2", "--trace", trace.string()});
    ASSERT_TRUE(load.started()) << load.process().err();
    LineMaster master(load.device());

    Bytes both = ReadInputs(1);
    const Bytes second = ReadInputs(2);
    both.insert(both.end(), second.begin(), second.end());
    const Bytes replies = master.exchange(both, 58);
    // Has to stop the test on a short answer, for the loop below cuts by fixed offsets: unit 1 is
    // bytes 0 to 28, unit 2 bytes 29 to 57.
    ASSERT_EQ(replies.size(), 58U);
    for (std::uint8_t unit : {1, 2}) {
        const Bytes reply(replies.begin() + 29 * (unit - 1), replies.begin() + 29 * unit);
        EXPECT_TRUE(EndsWithCrc(reply)) << "unit " << int{unit};
        EXPECT_EQ(reply[0], unit);
    }

    std::vector<double> sentAt;
    for (const std::string& line : TraceLines(trace)) {
        std::istringstream words(line);
        double ms = 0;
        std::string kind;
        words >> ms >> kind;
        if (kind == "tx") sentAt.push_back(ms);
    }
    ASSERT_EQ(sentAt.size(), 2U);
    // 29 bytes at 1.04 ms each take 30.16 ms; with 1 ms of slack the two "tx" times must lie at
    // least 29.16 ms apart.
    EXPECT_GE(sentAt[1] - sentAt[0], 29 * 1.04 - 1.0) << "the second starts when the first ends";
}

}  // namespace
}  // namespace pelmora::loadsim::test
