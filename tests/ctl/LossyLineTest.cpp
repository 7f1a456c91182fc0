// Writes over a line that loses replies or puts a stray byte before them: a lost echo is sent
// again and the read-back decides, and every exit status is true to what the load holds
// afterwards, which its own trace tells independently: every write it received took effect.
#include <map>

#include "CtlFixture.h"

namespace pelmora::ctl::test {
namespace {

struct LossyCall {
    std::vector<std::string> words;
    std::uint8_t reg;
    std::uint16_t value;
    const char* shown;  // the value as the failure words name it
};

class LossyLineTest : public CtlFixture {
  protected:
    // The value of reg after the last write of it the load received, or its value at start.
    std::uint16_t HeldByLoad(std::uint8_t reg, std::uint16_t atStart) const {
        std::uint16_t held = atStart;
        for (const auto& r : Requests()) {
            if (r.bytes.size() == 8 && r.bytes[1] == 0x06 && r.bytes[3] == reg) {
                held = static_cast<std::uint16_t>(r.bytes[4] << 8 | r.bytes[5]);
            }
        }
        return held;
    }
};

TEST_F(LossyLineTest, EveryStatusIsTrueToWhatTheLoadHoldsAndAlmostAllSucceed) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--drop", "0.3", "--seed", "11", "--set", "4=100"}));
    const LossyCall calls[] = {
        {{"on"}, 2, 1, "on"},
        {{"set", "current", "2.5"}, 4, 250, "2.50 A"},
        {{"off"}, 2, 0, "off"},
        {{"set", "current", "1.25"}, 4, 125, "1.25 A"},
    };
    const std::map<std::uint8_t, std::uint16_t> atStart{{2, 0}, {4, 100}};
    constexpr int kRounds = 6;
    int succeeded = 0;
    int total = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const LossyCall& call : calls) {
            SCOPED_TRACE(call.words.back() + " in round " + std::to_string(round));
            const CtlRun run = Ctl(call.words, milliseconds(15000));
            ASSERT_TRUE(run.status.has_value()) << "still running";
            const std::uint16_t held = HeldByLoad(call.reg, atStart.at(call.reg));
            ++total;
            switch (*run.status) {
                case 0:
                    ++succeeded;
                    EXPECT_EQ(held, call.value) << "success, yet the load holds another value";
                    break;
                case 6:
                    EXPECT_NE(held, call.value) << run.err;
                    break;
                case 4:
                    EXPECT_NE(run.err.find("the load's state is unknown"), std::string::npos)
                        << run.err;
                    break;
                default:
                    ADD_FAILURE() << "status " << *run.status << ": " << run.err;
            }
        }
    }
    // Each write is sent up to three times and read back up to four: at 30 % lost replies
    // fewer than one call in a hundred should fail.
    EXPECT_GE(succeeded * 100, total * 95) << succeeded << " of " << total;
}

// Every reply comes 100 ms after the time-out: it must be dropped, never taken for the answer
// to the request that follows, in this program or in the next.
TEST_F(LossyLineTest, RepliesLaterThanTheTimeOutAreNeverTakenForTheNextAnswer) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--delay", "600"}));
    const CtlRun on = Ctl({"on"}, milliseconds(20000));
    EXPECT_EQ(on.status, 4) << on.err;
    EXPECT_NE(on.err.find("the load's state is unknown, the input may be on"), std::string::npos)
        << on.err;
    EXPECT_EQ(HeldByLoad(2, 0), 1) << "the load took it: \"may be on\" is the truth";

    const CtlRun off = Ctl({"off"}, milliseconds(20000));
    EXPECT_EQ(off.status, 4) << "the late echo of on is no answer to off: " << off.err;
    EXPECT_NE(off.err.find("the load's state is unknown"), std::string::npos) << off.err;

    const CtlRun watch = Ctl({"watch", "--count", "2", "--interval", "0.2"}, milliseconds(20000));
    EXPECT_EQ(watch.status, 4) << watch.err;
    const auto rows = Lines(watch.out);
    ASSERT_EQ(rows.size(), 3U) << watch.out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].substr(rows[i].find(',')), ",,,,,,,,,,,,") << "a late reply shown";
    }
}

TEST_F(LossyLineTest, RepliesLedByAStrayByteAreReadAtTheFirstAsking) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--stray-byte", "1"}));
    const std::pair<std::vector<std::string>, std::size_t> cases[] = {
        {{"read"}, 2},
        {{"on"}, 2},
        {{"set", "current", "3"}, 2},
        {{"off"}, 2},
    };
    for (const auto& [words, requests] : cases) {
        SCOPED_TRACE(words.front());
        const std::size_t before = Requests().size();
        const CtlRun run = Ctl(words);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Requests().size(), before + requests) << "a request asked again";
    }
}

}  // namespace
}  // namespace pelmora::ctl::test
